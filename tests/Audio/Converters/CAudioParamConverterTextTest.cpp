/*
 * Checks the text converter, which shows a value as the string that a CAudioParamData holds at the
 * value's rounded index. textOf starts from "stale" so each check also proves that the output is
 * overwritten. The output is empty when the index has no string or when no data is given.
 */
#include "Audio/Converters/CAudioParamConverterText.h"

#include "Audio/CAudioParamData.h"
#include "ConverterFixture.h"

namespace qln::test {
namespace {

using test::ConverterFixture;

class CAudioParamConverterTextTest : public ConverterFixture {
 protected:
  CAudioParamConverterTextTest()
      : converter(create<CAudioParamConverterText>(CDataNode(CAudioParamConverterText::kTag, "text")
                                                       .attr("label", "")
                                                       .attr("is-discrete", "true"))) {}

  std::string textOf(double value, const CAudioParamData* data) const {
    std::string text = "stale";
    converter.valueToText(text, info, 0, value, data, kNormal);
    return text;
  }

  const CAudioParamConverterText& converter;
  const CAudioParamInfo info = rangeInfo(0.0, 8388608.0);
};

TEST_F(CAudioParamConverterTextTest, ValueToTextIsTheStringOfTheRoundedIndex) {
  CAudioParamData data;
  const std::int32_t first = data.addString("Default");
  const std::int32_t second = data.addString("Dense Lows");
  EXPECT_EQ(textOf(first, &data), "Default");
  EXPECT_EQ(textOf(second + 0.4, &data), "Dense Lows");
  // Half an index below `second` still rounds to `second`. Indices beyond the stored strings, a
  // huge negative value and a null data pointer all give empty text.
  EXPECT_EQ(textOf(second - 0.5, &data), "Dense Lows");
  EXPECT_EQ(textOf(second + 10.0, &data), "");
  EXPECT_EQ(textOf(-1e300, &data), "");
  EXPECT_EQ(textOf(first, nullptr), "");
}

TEST_F(CAudioParamConverterTextTest, TypedTextsReadAsTheFirstItem) {
  // Typed text is never looked up among the strings: any text, even a stored name or an empty one,
  // parses to 0.0 and is reported as parsed, and the raw form does the same.
  expectValues(converter, info, {{"Dense Lows", 0.0, true}, {"", 0.0, true}});
  expectRawValues(converter, info, {{"42", 0.0, true}});
  expectClose(converter.normToValue(info, 0, 0.5), 4194304.0);
  EXPECT_TRUE(converter.isDiscrete());
}

}  // namespace
}  // namespace qln::test

/*
 * Tests the bandwidth converter over a 0.1..4.0 range, using the shared converter fixture. Its
 * text shows two decimals, or three in precise mode. Parsed text is clamped to the range.
 * Normalised values follow a square law measured from the first bound.
 */
#include "Audio/Converters/CAudioParamConverterBW.h"

#include "ConverterFixture.h"

namespace qln::test {
namespace {

using test::ConverterFixture;

class CAudioParamConverterBWTest : public ConverterFixture {
 protected:
  CAudioParamConverterBWTest()
      : converter(create<CAudioParamConverterBW>(CDataNode(CAudioParamConverterBW::kTag, "bw")
                                                     .attr("label", "Oct")
                                                     .attr("is-discrete", "false"))) {}

  const CAudioParamConverterBW& converter;
  // Shared by every test here. The bounds give a span of 3.9, so the square-law expectations below
  // read as 0.1 plus 3.9 times the squared normalised value.
  const CAudioParamInfo info = rangeInfo(0.1, 4.0);
};

// 0.125 and 0.0625 show that the value rounds half up to the shown decimals ("0.13", "0.063"), and
// that a negative value keeps its sign in compact mode.
TEST_F(CAudioParamConverterBWTest, TextHasTwoDecimalsOrThreeWhenPrecise) {
  expectTexts(converter, info,
              {
                  {1.0, kNormal, "1.00"},
                  {0.125, kNormal, "0.13"},
                  {-0.125, kCompact, "-0.13"},
                  {1.0, kPrecise, "1.000"},
                  {0.0625, kPrecise, "0.063"},
              });
}

// Failed parses report false and return the minimum, 0.1; "0,5" shows that a comma reads as the
// decimal point.
TEST_F(CAudioParamConverterBWTest, TextToValueClampsAndRawFallsBackToAPositiveWidth) {
  expectValues(converter, info,
               {{"2", 2.0, true}, {"0,5", 0.5, true}, {"9", 4.0, true}, {"wide", 0.1, false}});
  // With reversed bounds, clamping still works on the true low and high ends: 9 becomes 4.0 and 0
  // becomes 0.1.
  expectValues(converter, rangeInfo(4.0, 0.1), {{"9", 4.0, true}, {"0", 0.1, true}});
  // Raw parsing skips the clamp, so 9 stays 9. A failed parse returns 0.001 rather than a range
  // bound.
  expectRawValues(converter, info, {{"9", 9.0, true}, {"wide", 0.001, false}});
}

TEST_F(CAudioParamConverterBWTest, MappingIsSquareLaw) {
  // Normalised 0.5 squares to 0.25 of the span: 0.1 + 0.975 = 1.075.
  expectClose(converter.normToValue(info, 0, 0.5), 0.1 + 3.9 * 0.25);
  expectClose(converter.valueToNorm(info, 0, 0.1 + 3.9 * 0.25), 0.5);
  // Below the minimum the distance counts, not its sign.
  expectClose(converter.valueToNorm(info, 0, 0.1 - 3.9 * 0.25), 0.5);
  expectClose(converter.normToPlain(info, 0, 0.5), 0.1 + 3.9 * 0.25);
  // A plain value far above the maximum clamps to normalised 1.0 exactly.
  EXPECT_EQ(converter.plainToNorm(info, 0, 10.0), 1.0);
  const CAudioParamInfo reversed = rangeInfo(4.0, 0.1);
  expectClose(converter.normToValue(reversed, 0, 0.5), 4.0 - 3.9 * 0.25);
  // Reversed bounds flip the direction, so the same out-of-range 10.0 now lands at 0.0.
  EXPECT_EQ(converter.plainToNorm(reversed, 0, 10.0), 0.0);
}

}  // namespace
}  // namespace qln::test

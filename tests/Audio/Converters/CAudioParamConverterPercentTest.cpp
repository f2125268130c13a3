/*
 * Checks the percent converter, which shows a normalised value as a per-cent figure and reads
 * typed per-cent numbers back divided by 100. The converter is created once per test through the
 * fixture's registry from a data node and is held by reference for the test's life. Typed values
 * are clamped into the range, and a failed parse falls back to the range's first bound. withSwitch
 * adds a switch value whose name replaces the number in text.
 */
#include "Audio/Converters/CAudioParamConverterPercent.h"

#include "ConverterFixture.h"

namespace qln::test {
namespace {

using test::ConverterFixture;

class CAudioParamConverterPercentTest : public ConverterFixture {
 protected:
  CAudioParamConverterPercentTest()
      : converter(create<CAudioParamConverterPercent>(
            CDataNode(CAudioParamConverterPercent::kTag, "percent")
                .attr("label", "%")
                .attr("is-discrete", "false"))) {}

  // A 0..1 range where `value` is named "Off"; the value may lie outside the range, as 2.0 does
  // below.
  static CAudioParamInfo withSwitch(double value) {
    CAudioParamInfo switched = rangeInfo(0.0, 1.0);
    switched.switchValues = {value};
    switched.switchNames = {"Off"};
    return switched;
  }

  const CAudioParamConverterPercent& converter;
  const CAudioParamInfo info = rangeInfo(0.0, 1.0);
};

TEST_F(CAudioParamConverterPercentTest, ValueToTextShowsPerCent) {
  expectTexts(converter, info,
              {
                  {0.5, kNormal, "50.0"},
                  {0.12345, kNormal, "12.3"},
                  {-0.0625, kPrecise, "-6.3"},
                  {0.5, kCompact, "50"},
                  {0.125, kCompact, "13"},
                  {0.004, kCompact, "0"},
              });
  // With the switch at 0.0, 0.004 in compact mode shows the name, the same value that shows as "0"
  // without a switch; 0.006 in normal mode still shows as a number.
  expectTexts(converter, withSwitch(0.0),
              {{0.0, kNormal, "Off"}, {0.004, kCompact, "Off"}, {0.006, kNormal, "0.6"}});
}

TEST_F(CAudioParamConverterPercentTest, TextToValueReadsPerCent) {
  // A comma works as the decimal point; 150 and -5 parse but clamp to 1.0 and 0.0; "50%" is
  // refused and gives 0.0.
  expectValues(converter, info,
               {{"50", 0.5, true},
                {"12,5", 0.125, true},
                {"150", 1.0, true},
                {"-5", 0.0, true},
                {"50%", 0.0, false}});
  // On a failed parse the result is the first bound given to rangeInfo, 0.2 here and 0.8 below;
  // clamping works in either order, so 90 per cent gives 0.8 and 10 per cent gives 0.2.
  expectValues(converter, rangeInfo(0.2, 0.8), {{"half", 0.2, false}, {"90", 0.8, true}});
  expectValues(converter, rangeInfo(0.8, 0.2), {{"half", 0.8, false}, {"10", 0.2, true}});
  // The name must match exactly: "Off" yields the switch value 2.0 clamped to 1.0, while "OFF" is
  // refused.
  expectValues(converter, withSwitch(2.0), {{"Off", 1.0, true}, {"OFF", 0.0, false}});
  // The raw form keeps 150 per cent as 1.5 unclamped, and a failure gives 0.0 rather than a bound.
  expectRawValues(converter, info, {{"150", 1.5, true}, {"half", 0.0, false}});
  // The raw form clamps a switch value too.
  expectRawValues(converter, withSwitch(2.0), {{"Off", 1.0, true}});
}

TEST_F(CAudioParamConverterPercentTest, PlainValuesArePerCent) {
  // Plain is the per cent of the value, not of the norm: in the reversed range, norm 0.25 is value
  // 0.75, which is plain 75.
  expectClose(converter.normToPlain(info, 0, 0.25), 25.0);
  expectClose(converter.plainToNorm(info, 0, 25.0), 0.25);
  EXPECT_EQ(converter.plainToNorm(info, 0, 150.0), 1.0);
  const CAudioParamInfo reversed = rangeInfo(1.0, 0.0);
  expectClose(converter.normToPlain(reversed, 0, 0.25), 75.0);
  expectClose(converter.plainToNorm(reversed, 0, 25.0), 0.75);
  EXPECT_EQ(converter.plainToNorm(reversed, 0, -50.0), 1.0);
}

}  // namespace
}  // namespace qln::test

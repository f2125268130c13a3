/*
 * Tests the frequency converter, built with scale power 1 and no threshold, over 20..20000 Hz.
 * Text switches to a "k" form above a thousand, with fewer digits in compact mode and plain hertz
 * with two decimals in precise mode. A parameter's first switch value and name stand for each
 * other, within a tolerance, in both directions. Normalised values map geometrically between the
 * bounds, and reversed bounds flip that mapping.
 */
#include "Audio/Converters/CAudioParamConverterFreq.h"

#include <cmath>

#include "ConverterFixture.h"

namespace qln::test {
namespace {

using test::ConverterFixture;

class CAudioParamConverterFreqTest : public ConverterFixture {
 protected:
  CAudioParamConverterFreqTest()
      : converter(create<CAudioParamConverterFreq>(CDataNode(CAudioParamConverterFreq::kTag, "freq")
                                                       .attr("scale-power", "1.0")
                                                       .attr("scale-threshold", "-1.0")
                                                       .attr("label", "Hz")
                                                       .attr("is-discrete", "false"))) {}

  // Only the first pair of switch values and names takes effect; the second pair ("Second" at 5.0)
  // is there to show that it is ignored.
  static CAudioParamInfo withSwitch(double value, const char* name) {
    CAudioParamInfo switched = rangeInfo(20.0, 20000.0);
    switched.switchValues = {value, 5.0};
    switched.switchNames = {name, "Second"};
    return switched;
  }

  const CAudioParamConverterFreq& converter;
  const CAudioParamInfo info = rangeInfo(20.0, 20000.0);
};

TEST_F(CAudioParamConverterFreqTest, ValueToTextSwitchesToKilohertzPerMode) {
  // Rounding can carry into the next form: 999.6 rounds to 1000 and shows as "1.00k", and 99.96
  // becomes "100". Precise mode gives 20.125 as "20.13", rounding half up.
  expectTexts(
      converter, info,
      {
          {1234.5, kNormal, "1.23k"},  {12000.0, kNormal, "12.0k"}, {99.94, kNormal, "99.9"},
          {99.96, kNormal, "100"},     {999.4, kNormal, "999"},     {999.6, kNormal, "1.00k"},
          {9994.0, kNormal, "9.99k"},  {9996.0, kNormal, "10.0k"},  {1234.5, kShortName, "1.23k"},
          {1234.5, kCompact, "1.2k"},  {12000.0, kCompact, "12k"},  {9.94, kCompact, "9.9"},
          {9.96, kCompact, "10"},      {999.4, kCompact, "999"},    {999.96, kCompact, "1.0k"},
          {9960.0, kCompact, "10.0k"}, {12345.6, kCompact, "12k"},  {1234.5, kPrecise, "1234.50"},
          {20.125, kPrecise, "20.13"},
      });
}

// 0.5 % of 20000 is 100, so 19901 still reads "Off" while 19890 falls outside and shows its
// number.
TEST_F(CAudioParamConverterFreqTest, FirstSwitchNameStandsForValuesWithinTheTolerance) {
  // Within 0.5 % of the switch value.
  expectTexts(converter, withSwitch(20000.0, "Off"),
              {
                  {20000.0, kNormal, "Off"},
                  {19901.0, kCompact, "Off"},
                  {19890.0, kNormal, "19.9k"},
                  {5.0, kNormal, "5.0"},  // only the first pair counts
              });
  // Within 0.005 of a switch value near zero.
  expectTexts(converter, withSwitch(0.0, "Off"),
              {{0.004, kNormal, "Off"}, {-0.004, kNormal, "Off"}, {0.006, kNormal, "0.0"}});

  // The switch name must match exactly, including case, so "off" fails and returns the minimum 20.
  // The second pair's name is not read.
  expectValues(converter, withSwitch(20000.0, "Off"),
               {{"Off", 20000.0, true}, {"off", 20.0, false}, {"Second", 20.0, false}});
  // A switch value outside the range is clamped like any parsed value.
  expectValues(converter, withSwitch(30000.0, "Off"), {{"Off", 20000.0, true}});
  // Raw parsing does not know switch names and fails with 0.
  expectRawValues(converter, withSwitch(20000.0, "Off"), {{"Off", 0.0, false}});
}

TEST_F(CAudioParamConverterFreqTest, TextToValueReadsHertzOrKilohertz) {
  // A single "k" or "K" placed right after the number multiplies by 1000. Spaces, a doubled k or
  // unit text make the parse fail. Values outside the range clamp, and a failure returns the
  // minimum 20.
  expectValues(converter, info,
               {
                   {"2k", 2000.0, true},
                   {"2K", 2000.0, true},
                   {"1,5k", 1500.0, true},
                   {"440", 440.0, true},
                   {"5", 20.0, true},
                   {"30k", 20000.0, true},
                   {"k", 20.0, false},
                   {"2kk", 20.0, false},
                   {"2 k", 20.0, false},
                   {"2kHz", 20.0, false},
               });
  expectRawValues(converter, info, {{"30k", 30000.0, true}, {"5", 5.0, true}, {"x", 0.0, false}});
  // With reversed bounds, a failure returns the first bound, 20000.
  expectValues(converter, rangeInfo(20000.0, 20.0),
               {{"30k", 20000.0, true}, {"5", 20.0, true}, {"?", 20000.0, false}});
}

TEST_F(CAudioParamConverterFreqTest, NormalisedValuesAreGeometric) {
  // Value = 20 × 1000^n, so n = 0.5 gives the geometric mean and 200 is one decade of three, which
  // is 1/3.
  expectClose(converter.normToValue(info, 0, 0.5), std::sqrt(20.0 * 20000.0));
  expectClose(converter.valueToNorm(info, 0, 200.0), 1.0 / 3.0);
  expectClose(converter.normToPlain(info, 0, 1.0 / 3.0), 200.0);
  EXPECT_EQ(converter.plainToNorm(info, 0, 1e6), 1.0);
  const CAudioParamInfo reversed = rangeInfo(20000.0, 20.0);
  // Reversed: 20000 × (1/1000)^(1/3) = 2000. Plain 1.0 lies below 20 and clamps to the far end,
  // normalised 1.
  expectClose(converter.normToValue(reversed, 0, 1.0 / 3.0), 2000.0);
  expectClose(converter.plainToNorm(reversed, 0, 1.0), 1.0);
}

}  // namespace
}  // namespace qln::test

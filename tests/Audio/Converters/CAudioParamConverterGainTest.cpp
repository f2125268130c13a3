/*
 * Tests the gain converter, whose values are linear factors while its text and plain values are
 * decibels. Text uses the "decimals" attribute in normal mode and two decimals in precise mode.
 * Compact mode drops the decimals at 10 dB and above, and a factor of zero or below shows as
 * "-inf". Normalised values map geometrically between the bounds. Decimals must be a whole number
 * from 0 to 10, or creation fails with the given message.
 */
#include "Audio/Converters/CAudioParamConverterGain.h"

#include <cmath>
#include <limits>

#include "ConverterFixture.h"

namespace qln::test {
namespace {

using test::ConverterFixture;

// The linear factor of a decibel value, independently of the converter.
double factorOf(double decibels) {
  // 20 dB per decade of factor, so -6 dB is about 0.501.
  return std::pow(10.0, decibels / 20.0);
}

class CAudioParamConverterGainTest : public ConverterFixture {
 protected:
  // As the shared `gain` converter is declared.
  const CAudioParamConverterGain& gain(const char* decimals = "1") {
    // Scale power 1 with no threshold gives the plain geometric mapping that the normalised tests
    // below expect.
    CDataNode node(CAudioParamConverterGain::kTag, "gain");
    node.attr("scale-power", "1.0").attr("scale-threshold", "-1.0");
    node.attr("decimals", decimals).attr("label", "dB").attr("is-discrete", "false");
    return create<CAudioParamConverterGain>(node);
  }

  // About -12..+12 dB.
  const CAudioParamInfo info = rangeInfo(0.25, 4.0);
};

TEST_F(CAudioParamConverterGainTest, ValueToTextShowsDecibelsPerMode) {
  // With one decimal, 0.5 (-6.0206 dB) shows "-6.0", and precise mode gives "-6.02".
  expectTexts(gain(), info,
              {
                  {1.0, kNormal, "0.0"},
                  {0.5, kNormal, "-6.0"},  // -6.0206 dB
                  {2.0, kNormal, "6.0"},
                  {0.5, kPrecise, "-6.02"},
                  {4.0, kPrecise, "12.04"},
                  {0.5, kShortName, "-6.0"},
                  // Compact: one decimal below 10 dB unless it rounds to 0.00.
                  {0.5, kCompact, "-6.0"},
                  {factorOf(9.94), kCompact, "9.9"},
                  {factorOf(9.96), kCompact, "10"},
                  {4.0, kCompact, "12"},
                  {factorOf(-12.6), kCompact, "-13"},
                  {factorOf(0.004), kCompact, "0"},
                  {factorOf(0.006), kCompact, "0.0"},
                  {1.0, kCompact, "0"},
                  // No decibel value: a finite text, whatever the mode.
                  {0.0, kNormal, "-inf"},
                  {-1.0, kCompact, "-inf"},
                  {0.0, kPrecise, "-inf"},
              });
  // Zero decimals shorten normal text only; precise mode stays at two decimals.
  expectTexts(gain("0"), info, {{0.5, kNormal, "-6"}, {0.5, kPrecise, "-6.02"}});
  expectTexts(gain("3"), info, {{2.0, kNormal, "6.021"}});
}

TEST_F(CAudioParamConverterGainTest, TextToValueReadsDecibels) {
  const CAudioParamConverterGain& converter = gain();
  // Parsed decibels become factors and clamp: 20 dB is factor 10, which clamps to 4, and -40 dB is
  // 0.01, which clamps to 0.25. Unit text or an empty string fails and returns the minimum.
  expectValues(converter, info,
               {
                   {"6", factorOf(6.0), true},  // 1.9953
                   {"0", 1.0, true},
                   {"-6,5", factorOf(-6.5), true},
                   {"+3e0", factorOf(3.0), true},
                   {"20", 4.0, true},
                   {"-40", 0.25, true},
                   {"6 dB", 0.25, false},
                   {"", 0.25, false},
               });
  // Raw parsing skips the clamp, so 20 dB stays 10. A failure here returns factor 1.0 (0 dB), not
  // the minimum.
  expectRawValues(converter, info,
                  {
                      {"20", 10.0, true},
                      {"-12", factorOf(-12.0), true},
                      {"loud", 1.0, false},
                  });
  // A reversed range clamps the same way.
  expectValues(converter, rangeInfo(4.0, 0.25),
               {{"20", 4.0, true}, {"-40", 0.25, true}, {"?", 4.0, false}});
}

TEST_F(CAudioParamConverterGainTest, NormalisedAndPlainValuesFollowTheLogMapping) {
  const CAudioParamConverterGain& converter = gain();
  // Geometric between 0.25 and 4: n = 0.5 gives 0.25 × 16^0.5 = 1, and n = 0.75 gives 2.
  expectClose(converter.normToValue(info, 0, 0.5), 1.0);
  expectClose(converter.normToValue(info, 0, 0.75), 2.0);
  expectClose(converter.valueToNorm(info, 0, 2.0), 0.75);
  // Plain values are decibels, so normToPlain returns 20·log10 of the factor.
  expectClose(converter.normToPlain(info, 0, 0.75), 20.0 * std::log10(2.0));
  expectClose(converter.normToPlain(info, 0, 0.0), 20.0 * std::log10(0.25));
  expectClose(converter.plainToNorm(info, 0, 20.0 * std::log10(2.0)), 0.75);
  EXPECT_EQ(converter.plainToNorm(info, 0, 40.0), 1.0);
  EXPECT_EQ(converter.plainToNorm(info, 0, -40.0), 0.0);
  // Reversed bounds: 40 dB lies above 4, which now sits at normalised 0.
  expectClose(converter.plainToNorm(rangeInfo(4.0, 0.25), 0, 40.0), 0.0);

  // Silence has no place on a log scale: it sits where the minimum does.
  EXPECT_EQ(converter.valueToNorm(info, 0, 0.0), 0.0);
  EXPECT_EQ(converter.valueToNorm(info, 0, -1.0), 0.0);
  EXPECT_EQ(converter.plainToNorm(info, 0, -std::numeric_limits<double>::infinity()), 0.0);
}

TEST_F(CAudioParamConverterGainTest, DecimalsOutsideZeroToTenFail) {
  // Out-of-range, fractional and non-numeric text all fail; the message quotes the text given.
  for (const char* decimals : {"11", "-1", "1.5", "two"}) {
    CDataNode node(CAudioParamConverterGain::kTag, "gain");
    node.attr(CAudioParamConverterGain::kAttrDecimals, decimals);
    EXPECT_EQ(creationError(node),
              std::string("@qlnstr_CAudioParamConverterGain_init_InvalidDecimals Invalid "
                          "'decimals' attribute value ") +
                  decimals + " specified.");
  }
  // Without the attribute the converter shows zero decimals.
  expectTexts(create<CAudioParamConverterGain>(CDataNode(CAudioParamConverterGain::kTag, "none")),
              info, {{0.5, kNormal, "-6"}});
  expectTexts(gain("10"), info, {{1.0, kNormal, "0.0000000000"}});
}

}  // namespace
}  // namespace qln::test

/*
 * Checks the real-number converter, whose "decimals" attribute sets how many places the text
 * shows, with halves rounded away from zero. Compact mode follows its own width rule, shown in the
 * table below. Parsing accepts a comma, a sign and an exponent, and clamps into the range
 * whichever way round its bounds are given. Norm-to-value mapping is linear, and creation fails
 * for decimals outside 0..10.
 */
#include "Audio/Converters/CAudioParamConverterReal.h"

#include "ConverterFixture.h"

namespace qln::test {
namespace {

using test::ConverterFixture;

class CAudioParamConverterRealTest : public ConverterFixture {
 protected:
  // Each call creates a new converter under the fixture's root, so several settings can be
  // compared within one test.
  const CAudioParamConverterReal& real(const char* decimals) {
    return create<CAudioParamConverterReal>(CDataNode(CAudioParamConverterReal::kTag, "real")
                                                .attr("decimals", decimals)
                                                .attr("label", "")
                                                .attr("is-discrete", "false"));
  }

  const CAudioParamInfo info = rangeInfo(-1.0, 1.0);
};

TEST_F(CAudioParamConverterRealTest, ValueToTextRoundsHalfAwayFromZero) {
  // With two decimals, 0.125 gives "0.13" and -0.125 gives "-0.13", because halves go away from
  // zero. -0.004 rounds to zero and loses its sign. Precise and short-name modes give the same
  // text as normal mode here.
  expectTexts(real("2"), info,
              {
                  {0.125, kNormal, "0.13"},
                  {-0.125, kNormal, "-0.13"},
                  {0.004, kNormal, "0.00"},
                  {-0.004, kNormal, "0.00"},
                  {0.05, kNormal, "0.05"},
                  {0.125, kPrecise, "0.13"},
                  {0.125, kShortName, "0.13"},
                  // Compact: one decimal below 10, whole numbers above.
                  {2.5, kCompact, "2.5"},
                  {-9.94, kCompact, "-9.9"},
                  {9.96, kCompact, "10"},
                  {12.5, kCompact, "13"},
                  {-12.5, kCompact, "-13"},
              });
  // With zero decimals, 2.5 and -2.5 become 3 and -3; ten decimals is the upper limit that is
  // still accepted.
  expectTexts(real("0"), info, {{2.5, kNormal, "3"}, {-2.5, kNormal, "-3"}});
  expectTexts(real("10"), info, {{1.0 / 3.0, kNormal, "0.3333333333"}});
}

TEST_F(CAudioParamConverterRealTest, TextToValueClampsIntoEitherOrderOfRange) {
  const CAudioParamConverterReal& converter = real("2");
  // These cases are reused for the reversed range, so 2 and -3 must clamp to 1.0 and -1.0 there
  // too.
  const std::vector<test::CParseCase> cases = {
      {"0.5", 0.5, true}, {"-0,25", -0.25, true}, {"1e-1", 0.1, true},
      {"2", 1.0, true},   {"-3", -1.0, true},
  };
  expectValues(converter, info, cases);
  // Empty text and trailing junk are refused, and the result is the first bound: -1.0 here and 1.0
  // for the reversed range below.
  expectValues(converter, info, {{"", -1.0, false}, {"0.5x", -1.0, false}});
  expectValues(converter, rangeInfo(1.0, -1.0), cases);
  expectValues(converter, rangeInfo(1.0, -1.0), {{"", 1.0, false}});
  // The raw form leaves 5 unclamped and gives 0.0 on failure.
  expectRawValues(converter, info, {{"5", 5.0, true}, {"five", 0.0, false}});
}

TEST_F(CAudioParamConverterRealTest, MappingIsLinearInEitherOrderOfRange) {
  const CAudioParamConverterReal& converter = real("2");
  const CAudioParamInfo reversed = rangeInfo(1.0, -1.0);
  // Over -1..1, norm 0.25 is -1 + 0.25 × 2 = -0.5; reversed, it is 1 - 0.25 × 2 = 0.5.
  expectClose(converter.normToValue(info, 0, 0.25), -0.5);
  expectClose(converter.normToValue(reversed, 0, 0.25), 0.5);
  expectClose(converter.valueToNorm(reversed, 0, 0.5), 0.25);
  expectClose(converter.normToPlain(reversed, 0, 0.25), 0.5);
  EXPECT_EQ(converter.plainToNorm(info, 0, 5.0), 1.0);
  // In the reversed range, plain 5 lies beyond the first bound 1.0 and so maps to norm 0, while -5
  // maps to norm 1.
  EXPECT_EQ(converter.plainToNorm(reversed, 0, 5.0), 0.0);
  EXPECT_EQ(converter.plainToNorm(reversed, 0, -5.0), 1.0);
}

TEST_F(CAudioParamConverterRealTest, DecimalsOutsideZeroToTenFail) {
  // The message carries the string key and the offending number. A node without the attribute is
  // accepted and formats with no decimals, so 0.4 shows as "0".
  EXPECT_EQ(creationError(CDataNode(CAudioParamConverterReal::kTag, "r").attr("decimals", "12")),
            "@qlnstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals 12 specified.");
  EXPECT_EQ(creationError(CDataNode(CAudioParamConverterReal::kTag, "r").attr("decimals", "-1")),
            "@qlnstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals -1 specified.");
  expectTexts(create<CAudioParamConverterReal>(CDataNode(CAudioParamConverterReal::kTag, "none")),
              info, {{0.4, kNormal, "0"}});
}

}  // namespace
}  // namespace qln::test

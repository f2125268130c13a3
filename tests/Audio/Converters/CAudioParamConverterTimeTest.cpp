/*
 * Checks the time converter, which holds values in seconds and shows them in units of its "scale"
 * attribute, so 0.001 means milliseconds. The is-precise and is-exact options lengthen the text.
 * Compact text shows thousands with a "*" once the units pass 999. Typed numbers are read in scale
 * units and clamped. The norm mapping is square law by default, linear when exact and logarithmic
 * when log, and the scale must be positive.
 */
#include "Audio/Converters/CAudioParamConverterTime.h"

#include <cmath>

#include "ConverterFixture.h"

namespace qln::test {
namespace {

using test::ConverterFixture;

class CAudioParamConverterTimeTest : public ConverterFixture {
 protected:
  // All three flags default to "false"; each call creates a new converter under the fixture's
  // root.
  const CAudioParamConverterTime& time(const char* scale, const char* isLog = "false",
                                       const char* isExact = "false",
                                       const char* isPrecise = "false") {
    return create<CAudioParamConverterTime>(CDataNode(CAudioParamConverterTime::kTag, "time")
                                                .attr("is-log", isLog)
                                                .attr("scale", scale)
                                                .attr("is-exact", isExact)
                                                .attr("is-precise", isPrecise)
                                                .attr("label", "ms")
                                                .attr("is-discrete", "false"));
  }

  // 0.1 ms to 2 s.
  const CAudioParamInfo info = rangeInfo(0.0001, 2.0);
};

TEST_F(CAudioParamConverterTimeTest, MillisecondTextsPerMode) {
  // In normal mode these rows keep three significant digits, giving 5.00, 12.3 and 500 ms. In
  // compact mode 1.5 s is 1500 ms and shows as "1.5*", while 0.00004 s, which is 0.04 ms, shows as
  // "0".
  expectTexts(time("0.001"), info,
              {
                  {0.0123, kNormal, "12.3"},
                  {0.5, kNormal, "500"},
                  {0.005, kNormal, "5.00"},
                  {-0.005, kNormal, "-5.00"},
                  {0.0123, kPrecise, "12.3"},
                  // Compact: one decimal below 10, thousands with "*" above 999.
                  {0.0015, kCompact, "1.5"},
                  {0.0123, kCompact, "12"},
                  {0.5, kCompact, "500"},
                  {1.5, kCompact, "1.5*"},
                  {12.0, kCompact, "12*"},
                  {-1.5, kCompact, "-1.5*"},
                  {0.00004, kCompact, "0"},
              });
  // Precise adds one decimal to each normal-mode row, and exact shows 500 ms with two decimals.
  expectTexts(time("0.001", "false", "false", "true"), info,
              {{0.0123, kNormal, "12.30"}, {0.5, kNormal, "500.0"}, {0.005, kNormal, "5.000"}});
  expectTexts(time("0.001", "false", "true"), info, {{0.5, kNormal, "500.00"}});
  // With a scale of 1.0 the units are seconds, so 1.5 stays under 1000 units and gets no "*".
  expectTexts(time("1.0"), info, {{0.5, kNormal, "0.50"}, {1.5, kCompact, "1.5"}});
}

TEST_F(CAudioParamConverterTimeTest, TextToValueReadsUnitsOfTheScale) {
  const CAudioParamConverterTime& milliseconds = time("0.001");
  // "5000" ms is 5 s and clamps to 2.0; "0" clamps up to 0.0001. A unit suffix is refused, which
  // falls back to the first bound, 0.0001 here and 2.0 in the reversed range.
  expectValues(
      milliseconds, info,
      {{"12.3", 0.0123, true}, {"5000", 2.0, true}, {"0", 0.0001, true}, {"12ms", 0.0001, false}});
  expectValues(milliseconds, rangeInfo(2.0, 0.0001), {{"5000", 2.0, true}, {"x", 2.0, false}});
  // The raw form converts to seconds without clamping, and a failure gives 0.0.
  expectRawValues(milliseconds, info, {{"5000", 5.0, true}, {"x", 0.0, false}});
  expectValues(time("1.0"), info, {{"1,5", 1.5, true}});
}

TEST_F(CAudioParamConverterTimeTest, MappingIsSquareLawExactOrLogarithmic) {
  const CAudioParamInfo linear = rangeInfo(0.0, 2.0);
  const CAudioParamConverterTime& squareLaw = time("0.001");
  // The square law over 0..2 gives 2 × 0.5² = 0.5 for norm 0.5, and back again. Plain is in
  // milliseconds, so that value is 500; plain 5000 clamps to norm 1, or to norm 0 in the reversed
  // range.
  expectClose(squareLaw.normToValue(linear, 0, 0.5), 0.5);
  expectClose(squareLaw.valueToNorm(linear, 0, 0.5), 0.5);
  expectClose(squareLaw.normToPlain(linear, 0, 0.5), 500.0);
  expectClose(squareLaw.plainToNorm(linear, 0, 500.0), 0.5);
  EXPECT_EQ(squareLaw.plainToNorm(linear, 0, 5000.0), 1.0);
  EXPECT_EQ(squareLaw.plainToNorm(rangeInfo(2.0, 0.0), 0, 5000.0), 0.0);

  const CAudioParamConverterTime& exact = time("0.001", "false", "true");
  // Exact mapping is linear: norm 0.5 over 0..2 is 1.0, and 0.5 s is norm 0.25.
  expectClose(exact.normToValue(linear, 0, 0.5), 1.0);
  expectClose(exact.valueToNorm(linear, 0, 0.5), 0.25);

  const CAudioParamInfo decades = rangeInfo(0.001, 1.0);
  const CAudioParamConverterTime& logarithmic = time("0.001", "true", "true");
  // The log mapping over 0.001..1 spans three decades. Norm 0.5 is the geometric mean √0.001, and
  // 0.01 lies one decade up, which is norm 1/3.
  expectClose(logarithmic.normToValue(decades, 0, 0.5), std::sqrt(0.001));
  expectClose(logarithmic.valueToNorm(decades, 0, 0.01), 1.0 / 3.0);
}

TEST_F(CAudioParamConverterTimeTest, ScaleMustBePositive) {
  // A missing scale and the non-numeric "ms" both read as 0 and fail, as does -0.5. The message
  // prints the scale with four decimals.
  EXPECT_EQ(creationError(CDataNode(CAudioParamConverterTime::kTag, "t")),
            "@qlnstr_CAudioParamConverterTime_init_InvalidScale Invalid scale 0.0000 specified.");
  EXPECT_EQ(creationError(CDataNode(CAudioParamConverterTime::kTag, "t").attr("scale", "-0.5")),
            "@qlnstr_CAudioParamConverterTime_init_InvalidScale Invalid scale -0.5000 specified.");
  EXPECT_EQ(creationError(CDataNode(CAudioParamConverterTime::kTag, "t").attr("scale", "ms")),
            "@qlnstr_CAudioParamConverterTime_init_InvalidScale Invalid scale 0.0000 specified.");
}

}  // namespace
}  // namespace qln::test

/*
 * Tests the log mapping shared by the frequency and gain converters. With no threshold, normalised
 * n maps geometrically over the range, with the travel shaped by the scale power as u = n^(1/p). A
 * threshold t in (0, 1] splits the travel: factor 1.0 sits exactly at t, the lower part spans
 * min..1 and the upper part spans 1..max, and the power shapes only the lower part. Bad attribute
 * text falls back to defaults, while out-of-range values fail creation with the messages below.
 */
#include "Audio/Converters/CAudioParamConverterLog.h"

#include <cmath>

#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "ConverterFixture.h"

namespace qln::test {
namespace {

using test::ConverterFixture;

class CAudioParamConverterLogTest : public ConverterFixture {
 protected:
  // Built under the frequency converter's tag and then used through its log-converter interface.
  const CAudioParamConverterLog& logConverter(const char* power, const char* threshold) {
    CDataNode node(CAudioParamConverterFreq::kTag, "log");
    node.attr(CAudioParamConverterLog::kAttrScalePower, power);
    node.attr(CAudioParamConverterLog::kAttrScaleThreshold, threshold);
    return create<CAudioParamConverterLog>(node);
  }
};

TEST_F(CAudioParamConverterLogTest, WithoutThresholdTheMappingIsGeometricAndShapedByThePower) {
  const CAudioParamInfo hertz = rangeInfo(20.0, 20000.0);
  const struct {
    const char* power;
    double norm;
    double value;
  } cases[] = {
      {"1.0", 0.0, 20.0},
      {"1.0", 1.0, 20000.0},
      {"1.0", 0.5, std::sqrt(20.0 * 20000.0)},
      {"1.0", 1.0 / 3.0, 200.0},
      // p = 2: the value at n is the plain value at sqrt(n).
      {"2", 0.25, 20.0 * std::pow(1000.0, 0.5)},
      {"2", 0.64, 20.0 * std::pow(1000.0, 0.8)},
      {"0.5", 0.5, 20.0 * std::pow(1000.0, 0.25)},
  };
  for (const auto& row : cases) {
    // Names the failing row, since the loop body is shared by every row.
    SCOPED_TRACE(std::string("power ") + row.power + ", norm " + std::to_string(row.norm));
    const CAudioParamConverterLog& converter = logConverter(row.power, "-1.0");
    expectClose(converter.normToValue(hertz, 0, row.norm), row.value);
    // Checking both directions makes each row a round trip.
    expectClose(converter.valueToNorm(hertz, 0, row.value), row.norm);
  }
}

TEST_F(CAudioParamConverterLogTest, PositiveThresholdPutsUnityExactlyAtTheThreshold) {
  const CAudioParamConverterLog& half = logConverter("1.0", "0.5");
  // EXPECT_EQ, not a tolerance: unity must land on 0.5 exactly, whatever the range.
  for (const auto& [min, max] : {std::pair{0.25, 4.0}, {0.1, 10.0}, {0.01, 2.0}, {0.5, 16.0}}) {
    const CAudioParamInfo info = rangeInfo(min, max);
    EXPECT_EQ(half.normToValue(info, 0, 0.5), 1.0) << min << ".." << max;
    EXPECT_EQ(half.valueToNorm(info, 0, 1.0), 0.5) << min << ".." << max;
  }

  // On 0.25..4 with t = 0.5, n = 0.25 is halfway up the lower part, giving 0.25 × 4^0.5 = 0.5.
  const CAudioParamInfo gain = rangeInfo(0.25, 4.0);
  const struct {
    const CAudioParamConverterLog* converter;
    double norm;
    double value;
  } cases[] = {
      // Lower part: min..1.0 over 0..t; upper part: 1.0..max over t..1.
      {&half, 0.0, 0.25},
      {&half, 0.25, 0.5},
      {&half, 0.75, 2.0},
      {&half, 1.0, 4.0},
      // The power shapes only the lower part: u = (n / t)^(1/p).
      {&logConverter("2", "0.5"), 0.125, 0.25 * std::pow(4.0, 0.5)},
      {&logConverter("2", "0.5"), 0.75, 2.0},
      // t = 0.2: the upper part takes 0.8 of the travel.
      {&logConverter("1.0", "0.2"), 0.6, 2.0},
      {&logConverter("1.0", "0.2"), 0.1, 0.5},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE("norm " + std::to_string(row.norm));
    expectClose(row.converter->normToValue(gain, 0, row.norm), row.value);
    expectClose(row.converter->valueToNorm(gain, 0, row.value), row.norm);
  }
}

TEST_F(CAudioParamConverterLogTest, ThresholdOfOneLeavesOnlyTheLowerPart) {
  // With t = 1 the whole travel spans min..1, so the top gives 1.0 rather than the maximum 4, and
  // 0.5 gives 0.25 × 4^0.5 = 0.5.
  const CAudioParamConverterLog& converter = logConverter("1.0", "1.0");
  const CAudioParamInfo gain = rangeInfo(0.25, 4.0);
  EXPECT_EQ(converter.normToValue(gain, 0, 1.0), 1.0);
  expectClose(converter.normToValue(gain, 0, 0.5), 0.5);
}

TEST_F(CAudioParamConverterLogTest, AttributesFallBackOrFailWithTheirMessages) {
  const CAudioParamConverterLog& defaults =
      create<CAudioParamConverterLog>(CDataNode(CAudioParamConverterFreq::kTag, "defaults"));
  EXPECT_EQ(defaults.power(), CAudioParamConverterLog::kDefaultScalePower);
  EXPECT_EQ(defaults.threshold(), CAudioParamConverterLog::kNoThreshold);
  // Text that does not read as a number falls back to power 1.0 and threshold -1.0 instead of
  // failing.
  const CAudioParamConverterLog& unreadable = logConverter("steep", "half");
  EXPECT_EQ(unreadable.power(), 1.0);
  EXPECT_EQ(unreadable.threshold(), -1.0);
  // A comma reads as the decimal point here too.
  EXPECT_EQ(logConverter("1,5", "0.25").power(), 1.5);

  // The power must be above zero and the threshold at most 1; each failure has its own message.
  const struct {
    const char* power;
    const char* threshold;
    const char* message;
  } failures[] = {
      {"0", "-1",
       "@qlnstr_CAudioParamConverterLog_init_InvalidScalePower Invalid 'scale-power' "
       "attribute value 0 specified."},
      {"-2.5", "-1",
       "@qlnstr_CAudioParamConverterLog_init_InvalidScalePower Invalid "
       "'scale-power' attribute value -2.5 specified."},
      {"1", "1.5",
       "@qlnstr_CAudioParamConverterLog_init_InvalidScaleThreshold Invalid "
       "'scale-threshold' attribute value 1.5 specified."},
  };
  for (const auto& row : failures) {
    // Both the frequency and the gain tags must reject these values with the same log-converter
    // messages.
    for (const char* tag : {CAudioParamConverterFreq::kTag, CAudioParamConverterGain::kTag}) {
      CDataNode node(tag, "bad");
      node.attr(CAudioParamConverterLog::kAttrScalePower, row.power);
      node.attr(CAudioParamConverterLog::kAttrScaleThreshold, row.threshold);
      EXPECT_EQ(creationError(node), row.message) << tag;
    }
  }
}

}  // namespace
}  // namespace qln::test

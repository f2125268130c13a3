/*
 * Checks the two taper delegates on their own. The linear taper maps 0..1 onto a real range,
 * clamps outside it and sends NaN to the range's start. It also runs a reversed range downwards,
 * and a second template argument snaps results to multiples of one over that number. The binary
 * taper splits at one half in both directions. Each table pairs an input with the exact expected
 * output, and SCOPED_TRACE names the failing row.
 */
#include <gtest/gtest.h>

#include <limits>

#include "PluginInterface/AAX_CBinaryTaperDelegate.h"
#include "PluginInterface/AAX_CLinearTaperDelegate.h"

namespace qln::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct CToReal {
  double normalized;
  float real;
};
struct CToNormalized {
  float real;
  double normalized;
};

TEST(AAX_CLinearTaperDelegateTest, MapsEndsMiddleAndClampsOutside) {
  const AAX_CLinearTaperDelegate<float> taper(-24.0f, 24.0f);
  // Out-of-range normalised values clamp to the nearer end, and NaN goes to the start, like a
  // value below 0.
  const CToReal kToReal[] = {{0.0, -24.0f},  {1.0, 24.0f}, {0.5, 0.0f},   {0.25, -12.0f},
                             {-0.5, -24.0f}, {1.5, 24.0f}, {kNaN, -24.0f}};
  for (const CToReal& c : kToReal) {
    SCOPED_TRACE(c.normalized);
    EXPECT_EQ(taper.normalizedToReal(c.normalized), c.real);
  }
  const CToNormalized kToNormalized[] = {{-24.0f, 0.0}, {24.0f, 1.0},  {0.0f, 0.5},
                                         {6.0f, 0.625}, {-36.0f, 0.0}, {30.0f, 1.0}};
  for (const CToNormalized& c : kToNormalized) {
    SCOPED_TRACE(c.real);
    EXPECT_EQ(taper.realToNormalized(c.real), c.normalized);
  }
  EXPECT_EQ(taper.constrainRealValue(25.0f), 24.0f);
  EXPECT_EQ(taper.constrainRealValue(std::numeric_limits<float>::quiet_NaN()), -24.0f);
}

TEST(AAX_CLinearTaperDelegateTest, ReversedRangeRunsDownwards) {
  const AAX_CLinearTaperDelegate<float> taper(10.0f, 0.0f);
  // 0.25 runs a quarter of the way down from 10, giving 7.5.
  const CToReal kToReal[] = {{0.0, 10.0f}, {1.0, 0.0f}, {0.25, 7.5f}, {2.0, 0.0f}};
  for (const CToReal& c : kToReal) {
    SCOPED_TRACE(c.normalized);
    EXPECT_EQ(taper.normalizedToReal(c.normalized), c.real);
  }
  // 12 lies beyond the start of 10 and clamps to 0; -1 lies beyond the end and clamps to 1.
  const CToNormalized kToNormalized[] = {{10.0f, 0.0}, {0.0f, 1.0}, {12.0f, 0.0}, {-1.0f, 1.0}};
  for (const CToNormalized& c : kToNormalized) {
    SCOPED_TRACE(c.real);
    EXPECT_EQ(taper.realToNormalized(c.real), c.normalized);
  }
}

TEST(AAX_CLinearTaperDelegateTest, PrecisionRoundsHalfAwayFromZero) {
  // Multiples of 1/2: 1.25 rounds up to 1.5, -1.25 down to -1.5.
  const AAX_CLinearTaperDelegate<float, 2> up(0.0f, 10.0f);
  EXPECT_EQ(up.normalizedToReal(0.125), 1.5f);
  // 0.1 of 10 is already 1.0, a multiple of 1/2, so it is unchanged.
  EXPECT_EQ(up.normalizedToReal(0.1), 1.0f);
  // Constraining snaps as well: 3.7 is nearer 3.5 than 4.0.
  EXPECT_EQ(up.constrainRealValue(3.7f), 3.5f);
  const AAX_CLinearTaperDelegate<float, 2> down(-10.0f, 0.0f);
  // 0.875 of -10..0 is -1.25, which rounds away from zero to -1.5.
  EXPECT_EQ(down.normalizedToReal(0.875), -1.5f);
}

TEST(AAX_CLinearTaperDelegateTest, EmptyRangeIsNormalisedZero) {
  // A zero-width range maps every real to 0 and every normalised value to 3.
  const AAX_CLinearTaperDelegate<float> taper(3.0f, 3.0f);
  EXPECT_EQ(taper.realToNormalized(3.0f), 0.0);
  EXPECT_EQ(taper.normalizedToReal(0.7), 3.0f);
}

TEST(AAX_CBinaryTaperDelegateTest, SplitsAtOneHalf) {
  const AAX_CBinaryTaperDelegate<float> taper;
  // 0.49 and NaN go to 0, while 0.5 itself already goes to 1.
  const CToReal kToReal[] = {{0.0, 0.0f}, {0.49, 0.0f}, {0.5, 1.0f}, {1.0, 1.0f},
                             {7.0, 1.0f}, {-1.0, 0.0f}, {kNaN, 0.0f}};
  for (const CToReal& c : kToReal) {
    SCOPED_TRACE(c.normalized);
    EXPECT_EQ(taper.normalizedToReal(c.normalized), c.real);
  }
  const CToNormalized kToNormalized[] = {{0.0f, 0.0}, {1.0f, 1.0},  {0.7f, 1.0},
                                         {0.3f, 0.0}, {-3.0f, 0.0}, {5.0f, 1.0}};
  for (const CToNormalized& c : kToNormalized) {
    SCOPED_TRACE(c.real);
    EXPECT_EQ(taper.realToNormalized(c.real), c.normalized);
  }
}

// A clone must map 0.75 exactly as its original does.
TEST(AAX_CTaperDelegateTest, CloneKeepsTheMapping) {
  const AAX_CLinearTaperDelegate<float> linear(-24.0f, 24.0f);
  EXPECT_EQ(linear.clone()->normalizedToReal(0.75), 12.0f);
  const AAX_CBinaryTaperDelegate<float> binary;
  EXPECT_EQ(binary.clone()->normalizedToReal(0.75), 1.0f);
}

}  // namespace
}  // namespace qln::test

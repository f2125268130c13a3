#include "Audio/Processes/CModKorenCoefficients.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qln::test {
namespace {

using CSlots = CModKorenCoefficients::CSlotValues;

// Koren's plate current (amperes) at plate voltage vp and grid voltage vg,
// written out from his paper: E = (vp / kP) log(1 + exp(kP (1/mu + vg /
// sqrt(kVB + vp^2)))), Ip = E^x / kG1.
double plateCurrent(const CSlots& s, double vp, double vg) {
  const double y = s[CModKorenCoefficients::kSlotKP] *
                   (1.0 / s[CModKorenCoefficients::kSlotMu] +
                    vg / std::sqrt(s[CModKorenCoefficients::kSlotKVB] + vp * vp));
  const double e = vp / s[CModKorenCoefficients::kSlotKP] * std::log1p(std::exp(y));
  return std::pow(e, s[CModKorenCoefficients::kSlotX]) / s[CModKorenCoefficients::kSlotKG1];
}

TEST(CModKorenCoefficientsTest, SlotsAndFallbacksFollowTheModuleTable) {
  const struct {
    int index;
    int slot;
    double fallback;
  } table[] = {
      {0, CModKorenCoefficients::kSlotMu, 58.5},
      {1, CModKorenCoefficients::kSlotX, 1.23},
      {2, CModKorenCoefficients::kSlotKG1, 659.0},
      {3, CModKorenCoefficients::kSlotKP, 267.0},
      {4, CModKorenCoefficients::kSlotKVB, 1849.0},
      {5, CModKorenCoefficients::kSlotImin, 0.5},
      {6, CModKorenCoefficients::kSlotImax, 5.5},
      {7, CModKorenCoefficients::kSlotVbias, 180.0},
      {8, CModKorenCoefficients::kSlotVgain, 1.0},
      {9, CModKorenCoefficients::kSlotMult, 0.5},
      {10, CModKorenCoefficients::kSlotMode, 0.0},
      {11, CModKorenCoefficients::kSlotVoltage, 0.5},
      {12, CModKorenCoefficients::kSlotCurrent, 0.5},
  };
  ASSERT_EQ(CModKorenCoefficients::kSlotCount, 13);
  for (const auto& row : table) {
    EXPECT_EQ(row.slot, row.index);
    EXPECT_EQ(CModKorenCoefficients::kFallbacks[row.index], row.fallback) << row.index;
  }
}

// The coefficient table evaluated from the formulas, for the fallbacks (what a
// module uses before its first update) and for a set at the range edges.
TEST(CModKorenCoefficientsTest, CoefficientsFollowTheirFormulas) {
  const CSlots edges = {150.0, 3.0, 2000.0, 10.0, 10.0, 5.0, 1.0, 50.0, 5.0, 2.0, 1.0, 0.25, 1.0};
  const struct {
    CSlots slots;
    CModKorenCoefficients computed;
  } cases[] = {
      {CModKorenCoefficients::kFallbacks, CModKorenCoefficients()},
      {edges, CModKorenCoefficients(edges)},
  };
  for (const auto& [s, c] : cases) {
    SCOPED_TRACE(s[CModKorenCoefficients::kSlotMu]);
    const double mu = s[0], x = s[1], kG1 = s[2], kP = s[3], kVB = s[4], iMin = s[5], iMax = s[6],
                 vBias = s[7], vGain = s[8], mult = s[9], voltage = s[11], current = s[12];
    EXPECT_EQ(c.kG1, kG1);
    EXPECT_EQ(c.kP, kP);
    EXPECT_EQ(c.kVB, kVB);
    EXPECT_EQ(c.vBias, vBias);
    EXPECT_DOUBLE_EQ(c.inverseMu, 1.0 / mu);
    EXPECT_DOUBLE_EQ(c.inverseX, 1.0 / x);
    EXPECT_DOUBLE_EQ(c.inverseKP, 1.0 / kP);
    EXPECT_DOUBLE_EQ(c.midCurrent, (iMin + iMax) / 2.0 / 1000.0);
    EXPECT_DOUBLE_EQ(c.currentAmplitude, (iMax - iMin) * 0.45 / 1000.0 * current);
    EXPECT_DOUBLE_EQ(c.voltageAmplitude, mu * vGain * voltage);
    EXPECT_DOUBLE_EQ(c.outputScale, -mult / (vGain * voltage));
    // The quiescent grid voltage draws the mid current at the bias voltage,
    // and a triode at its working point has a negative grid.
    ASSERT_TRUE(std::isfinite(c.quiescentGrid));
    EXPECT_LT(c.quiescentGrid, 0.0);
    EXPECT_NEAR(plateCurrent(s, vBias, c.quiescentGrid) / c.midCurrent, 1.0, 1e-12);
  }
  // The fallbacks by hand: 3 mA at 180 V, swings of 1.125 mA and 29.25 V
  // either side, and an output scale of -1.
  const CModKorenCoefficients fallback;
  EXPECT_DOUBLE_EQ(fallback.midCurrent, 0.003);
  EXPECT_DOUBLE_EQ(fallback.currentAmplitude, 0.001125);
  EXPECT_DOUBLE_EQ(fallback.voltageAmplitude, 29.25);
  EXPECT_DOUBLE_EQ(fallback.outputScale, -1.0);
  EXPECT_FALSE(fallback.levelDependent);
}

TEST(CModKorenCoefficientsTest, ModeRoundsHalfAwayFromZero) {
  const struct {
    double mode;
    bool levelDependent;
  } table[] = {{0.0, false}, {0.4999, false},  {0.5, true},
               {1.0, true},  {-0.4999, false}, {-0.5, true}};
  for (const auto& [mode, levelDependent] : table) {
    CSlots slots = CModKorenCoefficients::kFallbacks;
    slots[CModKorenCoefficients::kSlotMode] = mode;
    EXPECT_EQ(CModKorenCoefficients(slots).levelDependent, levelDependent) << mode;
  }
}

}  // namespace
}  // namespace qln::test

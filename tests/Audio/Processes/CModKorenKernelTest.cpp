#include "Audio/Processes/CModKorenKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Audio/Processes/KorenFormula.h"

namespace qln::test {
namespace {

using CBuild = CModKorenKernel::CBuild;
using CSlots = CModKorenCoefficients::CSlotValues;
using K = CModKorenCoefficients;

// The fallbacks with some slots changed.
CSlots slotsWith(std::initializer_list<std::pair<int, double>> changes) {
  CSlots slots = K::kFallbacks;
  for (const auto& [slot, value] : changes) slots[slot] = value;
  return slots;
}

// Koren's plate current at plate voltage vp and grid voltage vg:
// E = (vp / kP) log(1 + exp(y)), y = kP (1/mu + vg / sqrt(kVB + vp^2)),
// Ip = E^x / kG1; log(1 + exp(y)) taken as y + log1p(exp(-y)) for large y.
double plateCurrent(const CSlots& s, double vp, double vg) {
  const double y = s[K::kSlotKP] * (1.0 / s[K::kSlotMu] + vg / std::sqrt(s[K::kSlotKVB] + vp * vp));
  const double softplus = y > 0.0 ? y + std::log1p(std::exp(-y)) : std::log1p(std::exp(y));
  const double e = vp / s[K::kSlotKP] * softplus;
  return std::pow(e, s[K::kSlotX]) / s[K::kSlotKG1];
}

struct CQuadrature {
  std::vector<double> signal;
  std::vector<double> shifted;
};

// A sine of `cycles` whole periods in n samples and its 90-degree twin.
CQuadrature quadrature(double amplitude, int cycles, int n) {
  CQuadrature pair;
  for (int i = 0; i < n; ++i) {
    const double phase = 2.0 * std::numbers::pi * cycles * i / n;
    pair.signal.push_back(amplitude * std::sin(phase));
    pair.shifted.push_back(-amplitude * std::cos(phase));
  }
  return pair;
}

// Amplitude of DFT bin `bin` of a block of whole periods.
double binAmplitude(const std::vector<double>& y, int bin) {
  double re = 0.0;
  double im = 0.0;
  const double n = static_cast<double>(y.size());
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double phase = 2.0 * std::numbers::pi * bin * static_cast<double>(i) / n;
    re += y[i] * std::cos(phase);
    im -= y[i] * std::sin(phase);
  }
  return 2.0 * std::hypot(re, im) / n;
}

// Harmonics 2 to 5 against the fundamental.
double distortion(const std::vector<double>& y, int cycles) {
  double harmonics = 0.0;
  for (int h = 2; h <= 5; ++h) harmonics += std::pow(binAmplitude(y, h * cycles), 2.0);
  return std::sqrt(harmonics) / binAmplitude(y, cycles);
}

std::vector<double> run(CBuild build, const CSlots& slots, const std::vector<double>& port0,
                        const std::vector<double>& port1) {
  std::vector<double> out(port0.size());
  CModKorenKernel(build).process(K(slots), port0.data(), port1.data(), out.data(),
                                 static_cast<int>(out.size()));
  return out;
}

// Port 1 not connected: both coordinates read port 0's buffer.
std::vector<double> runUnconnected(CBuild build, const CSlots& slots,
                                   const std::vector<double>& port0) {
  std::vector<double> out(port0.size());
  CModKorenKernel(build).process(K(slots), port0.data(), port0.data(), out.data(),
                                 static_cast<int>(out.size()));
  return out;
}

// Plate voltage below zero over much of the swing: 150 x 5 x 1 = 750 V
// against a bias of 180 V.
const CSlots kOverdriven =
    slotsWith({{K::kSlotMu, 150.0}, {K::kSlotVgain, 5.0}, {K::kSlotVoltage, 1.0}});
// The largest exp(kP E / vp): steep constants, high currents, low bias.
const CSlots kSteepest = slotsWith({{K::kSlotMu, 150.0},
                                    {K::kSlotX, 1.0},
                                    {K::kSlotKG1, 2000.0},
                                    {K::kSlotKP, 1000.0},
                                    {K::kSlotKVB, 2000.0},
                                    {K::kSlotImin, 5.0},
                                    {K::kSlotImax, 30.0},
                                    {K::kSlotVbias, 50.0},
                                    {K::kSlotVgain, 5.0},
                                    {K::kSlotMult, 2.0},
                                    {K::kSlotVoltage, 1.0},
                                    {K::kSlotCurrent, 1.0}});
// The smallest kP E / vp: flat constants, low currents, high bias.
const CSlots kFlattest = slotsWith({{K::kSlotMu, 1.0},
                                    {K::kSlotX, 3.0},
                                    {K::kSlotKG1, 100.0},
                                    {K::kSlotKP, 10.0},
                                    {K::kSlotKVB, 10.0},
                                    {K::kSlotImin, 0.0},
                                    {K::kSlotImax, 1.0},
                                    {K::kSlotVbias, 250.0},
                                    {K::kSlotVoltage, 0.25},
                                    {K::kSlotCurrent, 1.0}});

class CModKorenKernelTest : public testing::TestWithParam<CBuild> {
 protected:
  void SetUp() override {
    if (!CModKorenKernel::runsHere(GetParam())) GTEST_SKIP() << "build does not run here";
  }

  std::vector<double> process(const CSlots& slots, const std::vector<double>& port0,
                              const std::vector<double>& port1) const {
    return run(GetParam(), slots, port0, port1);
  }

  // The second difference of the output at a0 - step, a0, a0 + step on port
  // 0 with port 1 silent ("Lvl.dep", envelope below 1, so the plate voltage
  // follows a linearly), against the first difference: a jump at a0 makes it
  // as large as the first difference, a smooth curve much smaller.
  void expectContinuousAt(CSlots slots, double a0, double step) const {
    slots[K::kSlotMode] = 1.0;
    const std::vector<double> y = process(slots, {a0 - step, a0, a0 + step}, {0.0, 0.0, 0.0});
    const double first = std::abs(y[2] - y[0]) / 2.0;
    const double second = std::abs(y[2] - 2.0 * y[1] + y[0]);
    EXPECT_GT(first, 0.0);
    EXPECT_LT(second, 1e-4 * first) << "a0 " << a0;
  }
};

TEST_P(CModKorenKernelTest, MatchesThePlainFormulas) {
  const CSlots sets[] = {
      K::kFallbacks,
      {100.0, 1.4, 1060.0, 600.0, 300.0, 0.2, 2.0, 250.0, 1.5, 1.5, 1.0, 1.0, 1.0},
      // Beyond the ranges, plate currents of 0 and below.
      slotsWith({{K::kSlotImin, 0.0}, {K::kSlotImax, 0.0}}),
      slotsWith({{K::kSlotImin, 0.0}, {K::kSlotImax, 1.0}, {K::kSlotCurrent, 3.0}}),
  };
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> level(-1.5, 1.5);
  // An odd length leaves the vector build a partial block.
  std::vector<double> a(67);
  std::vector<double> b(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = level(random);
    b[i] = level(random);
  }
  a[0] = b[0] = 0.0;
  a[1] = 1.0, b[1] = 0.0;
  a[2] = 0.0, b[2] = -1.0;
  for (const CSlots& slots : sets) {
    const std::vector<double> y = process(slots, a, b);
    const std::vector<double> diagonal = runUnconnected(GetParam(), slots, a);
    for (std::size_t i = 0; i < a.size(); ++i) {
      const double expected = test::KorenFormula::output(slots, a[i], b[i]);
      EXPECT_NEAR(y[i], expected, 1e-12 * std::max(1.0, std::abs(expected))) << i;
      const double onDiagonal = test::KorenFormula::output(slots, a[i], a[i]);
      EXPECT_NEAR(diagonal[i], onDiagonal, 1e-12 * std::max(1.0, std::abs(onDiagonal))) << i;
    }
  }
}

TEST_P(CModKorenKernelTest, OmniOutputScalesWithTheAmplitude) {
  for (const double amplitude : {0.3, 1.2}) {
    const CQuadrature once = quadrature(amplitude, 3, 64);
    const CQuadrature twice = quadrature(2.0 * amplitude, 3, 64);
    const std::vector<double> y = process(K::kFallbacks, once.signal, once.shifted);
    const std::vector<double> y2 = process(K::kFallbacks, twice.signal, twice.shifted);
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_DOUBLE_EQ(y2[i], 2.0 * y[i]) << i;
  }
}

TEST_P(CModKorenKernelTest, LevelDependentModeBendsQuietSignalsLess) {
  constexpr int kCycles = 4;
  constexpr int kLength = 256;
  const CSlots omni = K::kFallbacks;
  const CSlots levelDependent = slotsWith({{K::kSlotMode, 1.0}});
  const auto distortionAt = [&](const CSlots& slots, double amplitude) {
    const CQuadrature pair = quadrature(amplitude, kCycles, kLength);
    return distortion(process(slots, pair.signal, pair.shifted), kCycles);
  };
  // The operating point's swing, and so the second harmonic, follows the level.
  const double omniDistortion = distortionAt(omni, 0.5);
  EXPECT_NEAR(distortionAt(omni, 0.25), omniDistortion, 1e-9);
  EXPECT_LT(distortionAt(levelDependent, 0.5), 0.6 * omniDistortion);
  EXPECT_LT(distortionAt(levelDependent, 0.25), 0.6 * distortionAt(levelDependent, 0.5));
  // From full scale up both modes are the same.
  for (const double amplitude : {1.0, 1.5}) {
    const CQuadrature pair = quadrature(amplitude, kCycles, kLength);
    const std::vector<double> y = process(omni, pair.signal, pair.shifted);
    const std::vector<double> yLevel = process(levelDependent, pair.signal, pair.shifted);
    for (std::size_t i = 0; i < y.size(); ++i) {
      EXPECT_NEAR(yLevel[i], y[i], 1e-12 * std::max(1.0, std::abs(y[i]))) << i;
    }
  }
}

TEST_P(CModKorenKernelTest, SilenceGivesNoOutput) {
  const std::vector<double> silence(13, 0.0);
  // With the envelope at 1e-20 the output vanishes whatever the rounding;
  // "Lvl.dep" scales the quiescent point's rounding by 1.
  const struct {
    double mode;
    double tolerance;
  } modes[] = {{0.0, 1e-30}, {1.0, 1e-13}};
  for (const auto& [mode, tolerance] : modes) {
    for (const double y : process(slotsWith({{K::kSlotMode, mode}}), silence, silence)) {
      EXPECT_NEAR(y, 0.0, tolerance) << mode;
    }
  }
}

TEST_P(CModKorenKernelTest, StaysFiniteAtTheModelLimits) {
  const CQuadrature full = quadrature(1.0, 5, 128);
  const CQuadrature hot = quadrature(4.0, 5, 128);
  for (const CSlots& tube : {kOverdriven, kSteepest, kFlattest}) {
    for (const double mode : {0.0, 1.0}) {
      CSlots slots = tube;
      slots[K::kSlotMode] = mode;
      for (const std::vector<double>& y :
           {process(slots, full.signal, full.shifted), process(slots, hot.signal, hot.shifted),
            runUnconnected(GetParam(), slots, full.signal)}) {
        for (const double sample : y) ASSERT_TRUE(std::isfinite(sample)) << mode;
      }
    }
  }
}

TEST_P(CModKorenKernelTest, ContinuousWhereTheLimitHandlingTakesOver) {
  // Plate voltage at the floor's knee: 180 + a 750 = 2 V.
  expectContinuousAt(kOverdriven, (CModKorenKernel::kPlateKnee - 180.0) / 750.0, 1e-9);
  // kP E / vp at the switch of log(exp(z) - 1), with the plate current at
  // its middle: vp = kP E / switch, a = (vp - 180) / (58.5 x 5).
  const CSlots slots =
      slotsWith({{K::kSlotKP, 50.0}, {K::kSlotVgain, 5.0}, {K::kSlotVoltage, 1.0}});
  const double e = std::pow(0.003 * 659.0, 1.0 / 1.23);
  const double vp = 50.0 * e / CModKorenKernel::kLogExpm1Switch;
  expectContinuousAt(slots, (vp - 180.0) / (58.5 * 5.0), 1e-6);
}

// Named after the build, so a filter can pick one.
std::string buildName(const testing::TestParamInfo<CBuild>& build) {
  switch (build.param) {
    case CBuild::kBaseline:
      return "Baseline";
    case CBuild::kAvx2Fma:
      return "Avx2Fma";
    case CBuild::kAvx512:
      return "Avx512";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Builds, CModKorenKernelTest,
                         testing::Values(CBuild::kBaseline, CBuild::kAvx2Fma, CBuild::kAvx512),
                         buildName);

TEST(CModKorenKernelLimitsTest, InverseEquationInvertsTheCurrentLaw) {
  // Plate voltages from the knee up and currents over the whole range, where
  // exp(kP E / vp) runs from barely above 1 to far beyond the range of doubles.
  for (const CSlots& tube : {K::kFallbacks, kSteepest, kFlattest}) {
    const K coefficients(tube);
    for (const double vp : {CModKorenKernel::kPlateKnee, 5.0, 50.0, 180.0, 400.0, 1000.0}) {
      for (const double ip : {1e-6, 1e-4, 1e-3, 5e-3, 3e-2}) {
        const double vg = CModKorenKernel::gridVoltage(coefficients, vp, ip);
        ASSERT_TRUE(std::isfinite(vg));
        EXPECT_NEAR(plateCurrent(tube, vp, vg) / ip, 1.0, 1e-12) << vp << " V, " << ip << " A";
      }
    }
  }
}

TEST(CModKorenKernelLimitsTest, LogExpm1KeepsPrecisionAndNeverOverflows) {
  const double below = std::nextafter(CModKorenKernel::kLogExpm1Switch, 0.0);
  const double above = std::nextafter(CModKorenKernel::kLogExpm1Switch, 1.0);
  // Across the switch the two forms meet: the step equals the slope
  // 1 / (1 - exp(-z)) times the step in z, to rounding.
  const double slope = 1.0 / -std::expm1(-CModKorenKernel::kLogExpm1Switch);
  EXPECT_NEAR(CModKorenKernel::logExpm1(above) - CModKorenKernel::logExpm1(below),
              slope * (above - below), 1e-15);
  for (const double z : {1e-12, 1e-3, 0.1, below, above, 1.0, 30.0, 700.0}) {
    EXPECT_NEAR(CModKorenKernel::logExpm1(z), std::log(std::expm1(z)),
                1e-15 * std::abs(std::log(std::expm1(z))) + 1e-16)
        << z;
  }
  for (const double z : {800.0, 1e6, 1e300}) EXPECT_EQ(CModKorenKernel::logExpm1(z), z);
}

TEST(CModKorenKernelLimitsTest, PlateFloorIsSmoothAtItsKnee) {
  constexpr double kFloor = CModKorenKernel::kPlateFloor;
  constexpr double kKnee = CModKorenKernel::kPlateKnee;
  for (const double vp : {kKnee, 2.5, 180.0, 1e6}) {
    EXPECT_EQ(CModKorenKernel::flooredPlateVoltage(vp), vp);
  }
  // floor (1 + exp(vp / floor - 2)) below the knee.
  for (const double vp : {1.999, 1.0, 0.0, -1.0, -700.0, -1e300}) {
    EXPECT_NEAR(CModKorenKernel::flooredPlateVoltage(vp),
                kFloor * (1.0 + std::exp(vp / kFloor - 2.0)), 1e-15)
        << vp;
    EXPECT_GE(CModKorenKernel::flooredPlateVoltage(vp), kFloor) << vp;
  }
  // Value and slope meet at the knee.
  const double step = 1e-6;
  EXPECT_NEAR(CModKorenKernel::flooredPlateVoltage(kKnee - step), kKnee - step, step * step);
  const double slopeBelow = (CModKorenKernel::flooredPlateVoltage(kKnee - step) -
                             CModKorenKernel::flooredPlateVoltage(kKnee - 2.0 * step)) /
                            step;
  EXPECT_NEAR(slopeBelow, 1.0, 1e-5);
}

// Each vector build against the scalar one.
class CModKorenKernelBuildsTest : public testing::TestWithParam<CBuild> {
 protected:
  // The bound of CModKorenKernel: 1e-12 of the baseline's output, or of full
  // scale for smaller outputs.
  static constexpr double kBound = 1e-12;

  void SetUp() override {
    if (!CModKorenKernel::runsHere(GetParam())) GTEST_SKIP() << "build does not run here";
  }

  // Runs both builds on the pair and checks every sample against the bound,
  // and that nothing past n is written; gives the worst relative error.
  double expectWithinBound(const K& coefficients, const std::vector<double>& a,
                           const std::vector<double>& b, const std::string& what) const {
    constexpr double kSentinel = 12345.0;
    constexpr int kPadding = 8;
    const int n = static_cast<int>(a.size());
    std::vector<double> scalar(a.size());
    std::vector<double> vector(a.size() + kPadding, kSentinel);
    CModKorenKernel(CBuild::kBaseline).process(coefficients, a.data(), b.data(), scalar.data(), n);
    CModKorenKernel(GetParam()).process(coefficients, a.data(), b.data(), vector.data(), n);
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(std::isfinite(scalar[i])) << what << " sample " << i;
      const double error = std::abs(vector[i] - scalar[i]) / std::max(1.0, std::abs(scalar[i]));
      worst = std::max(worst, error);
      EXPECT_LE(error, kBound) << what << " sample " << i << ": a " << a[i] << ", b " << b[i];
    }
    for (int i = n; i < n + kPadding; ++i) EXPECT_EQ(vector[i], kSentinel) << what;
    return worst;
  }
};

// Random tubes over the whole parameter ranges (ends included), random and
// hot signals, block lengths of every remainder modulo the vector widths.
TEST_P(CModKorenKernelBuildsTest, StaysWithinTheBoundOnRandomTubesAndSignals) {
  const struct {
    double low;
    double high;
    bool decibels;
  } ranges[K::kSlotCount] = {
      {1.0, 150.0, false},   {1.0, 3.0, false}, {100.0, 2000.0, false}, {10.0, 1000.0, false},
      {10.0, 2000.0, false}, {0.0, 5.0, false}, {1.0, 30.0, false},     {50.0, 250.0, false},
      {1.0, 5.0, false},     {-6.0, 6.0, true}, {0.0, 1.0, false},      {-12.0, 0.0, true},
      {-12.0, 0.0, true},
  };
  std::mt19937_64 random(2024);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<CSlots> tubes = {kOverdriven, kSteepest, kFlattest};
  for (int t = 0; t < 300; ++t) {
    CSlots slots;
    for (int s = 0; s < K::kSlotCount; ++s) {
      // Either end of the range a quarter of the time each.
      const double pick = unit(random);
      const double fraction = pick < 0.25 ? 0.0 : pick < 0.5 ? 1.0 : unit(random);
      const double value = ranges[s].low + fraction * (ranges[s].high - ranges[s].low);
      slots[s] = ranges[s].decibels ? std::pow(10.0, value / 20.0) : value;
    }
    tubes.push_back(slots);
  }
  double worst = 0.0;
  for (std::size_t t = 0; t < tubes.size(); ++t) {
    const auto n = static_cast<std::size_t>(t * 37 % 1031);
    const double level = t % 3 == 0 ? 4.0 : 1.0;
    std::uniform_real_distribution<double> signal(-level, level);
    std::vector<double> a(n);
    std::vector<double> b(n);
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = signal(random);
      b[i] = t % 5 == 0 ? a[i] : signal(random);
    }
    worst = std::max(worst, expectWithinBound(K(tubes[t]), a, b, "tube " + std::to_string(t)));
  }
  char worstText[32];
  std::snprintf(worstText, sizeof worstText, "%.3g", worst);
  RecordProperty("worst_error", worstText);
}

// Points where the limit handling or the number format is at its edge. In
// "Lvl.dep" mode an envelope up to full scale is taken as 1, so a sample pair
// places the plate point directly: Vp = Vbias + a Va, Ip = I0 + b Ia.
TEST_P(CModKorenKernelBuildsTest, StaysWithinTheBoundAtTheEdges) {
  const K fallback;
  const CSlots levelDependent = slotsWith({{K::kSlotMode, 1.0}});
  const K placed(levelDependent);
  // a for a plate voltage, b for a plate current, at the fallback tube.
  const auto aFor = [&](double vp) { return (vp - placed.vBias) / placed.voltageAmplitude; };
  const auto bFor = [&](double ip) { return (ip - placed.midCurrent) / placed.currentAmplitude; };
  // kP E / vp at the switch of log(exp(z) - 1) for the mid current.
  const double switchPlate = placed.kP * std::pow(placed.midCurrent * placed.kG1, placed.inverseX) /
                             CModKorenKernel::kLogExpm1Switch;
  const struct {
    const char* what;
    const K& coefficients;
    double a;
    double b;
  } points[] = {
      {"silence", fallback, 0.0, 0.0},
      {"smallest subnormal", fallback, 4.9e-324, -4.9e-324},
      {"subnormal", fallback, 1e-310, 2e-310},
      {"smallest normal", fallback, 2.2250738585072014e-308, 0.0},
      {"tiny", fallback, 1e-15, -3e-16},
      {"tiny, Lvl.dep", placed, 1e-15, -3e-16},
      {"4 x full scale", fallback, -4.0, 3.0},
      {"1e3 x full scale", fallback, 1e3, -2e3},
      {"1e6 x full scale", fallback, -1e6, 1e6},
      {"plate voltage at the knee", placed, aFor(CModKorenKernel::kPlateKnee), 0.0},
      {"plate voltage just below the knee", placed,
       aFor(std::nextafter(CModKorenKernel::kPlateKnee, 0.0)), 0.0},
      {"plate voltage 0", placed, aFor(0.0), 0.0},
      {"plate voltage far below 0", placed, -1.0, 0.0},
      {"plate current 0", placed, 0.0, bFor(0.0)},
      {"plate current below 0", placed, 0.0, -1.0},
      {"plate current at its least", placed, 0.0, bFor(CModKorenKernel::kLeastCurrent)},
      {"kP E / Vp at the switch", placed, aFor(switchPlate), 0.0},
      {"kP E / Vp just above the switch", placed, aFor(std::nextafter(switchPlate, 0.0)), 0.0},
      {"positive grid voltage", placed, -0.5, 1.0},
      {"strongly negative grid voltage", placed, 1.0, -0.99},
  };
  // Each point alone, in every lane of a vector and as the partial tail.
  constexpr int kLength = 19;
  for (const auto& point : points) {
    for (int at = 0; at < kLength; ++at) {
      std::vector<double> a(kLength, 0.25);
      std::vector<double> b(kLength, -0.25);
      a[static_cast<std::size_t>(at)] = point.a;
      b[static_cast<std::size_t>(at)] = point.b;
      expectWithinBound(point.coefficients, a, b,
                        std::string(point.what) + " at " + std::to_string(at));
    }
  }
}

// Block lengths from 0 to past two of the widest vectors and a full chunk:
// every remainder, nothing written beyond the block.
TEST_P(CModKorenKernelBuildsTest, HandlesEveryBlockLength) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> signal(-1.0, 1.0);
  for (const std::size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 64, 65, 127, 129}) {
    std::vector<double> a(n);
    std::vector<double> b(n);
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = signal(random);
      b[i] = signal(random);
    }
    expectWithinBound(K(), a, b, "length " + std::to_string(n));
  }
}

INSTANTIATE_TEST_SUITE_P(VectorBuilds, CModKorenKernelBuildsTest,
                         testing::Values(CBuild::kAvx2Fma, CBuild::kAvx512), buildName);

TEST(CModKorenKernelChoiceTest, BestBuildIsTheWidestThatRunsHere) {
  const CBuild expected = CModKorenKernel::runsHere(CBuild::kAvx512)    ? CBuild::kAvx512
                          : CModKorenKernel::runsHere(CBuild::kAvx2Fma) ? CBuild::kAvx2Fma
                                                                        : CBuild::kBaseline;
  EXPECT_EQ(CModKorenKernel::bestBuild(), expected);
  EXPECT_TRUE(CModKorenKernel::runsHere(CBuild::kBaseline));
}

}  // namespace
}  // namespace qln::test

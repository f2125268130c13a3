#include "Audio/Filters/CAudioFilterFIRHilbGen.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

#include "FIRResponse.h"
#include "FilterGenFixture.h"
#include "support/FilterResponse.h"

namespace qln::test {
namespace {

using test::decibelsOf;
using test::FilterGenFixture;
using test::responseOf;
using test::zeroPhaseResponseOf;

constexpr double kRate = 44100.0;
// The product's Hilbert filter length: 2207 taps at 44100 Hz.
constexpr double kLength = 0.050023;

class CAudioFilterFIRHilbGenTest : public FilterGenFixture {
 protected:
  const CAudioFilterFIRHilbGen& generator() {
    CDataNode flt = holder();
    flt.addChild(CDataNode(CAudioFilterFIRHilbGen::kTag, "hilb"));
    return loadAndFind<CAudioFilterFIRHilbGen>(flt, "flt.hilb");
  }

  static CAudioFilterFIRParams lengthOf(double seconds) {
    CAudioFilterFIRParams params;
    params.length = seconds;
    return params;
  }
};

TEST_F(CAudioFilterFIRHilbGenTest, TapsAreTheBlackmanWindowedIdealTransformer) {
  const std::vector<double> taps = responseOf(generator(), lengthOf(kLength), kRate);
  const double h = kRate * kLength / 2.0;
  const std::size_t m = 1103;
  ASSERT_EQ(std::floor(h), static_cast<double>(m));
  ASSERT_EQ(taps.size(), 2 * m + 1);
  EXPECT_EQ(taps[m], 0.0);
  for (std::size_t n = 1; n <= m; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(taps[m - n], -taps[m + n]);
    if (n % 2 == 0) {
      ASSERT_EQ(taps[m + n], 0.0);
      continue;
    }
    const double x = std::numbers::pi * static_cast<double>(n) / h;
    const double window = 0.42 + 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    const double ideal = 2.0 / (std::numbers::pi * static_cast<double>(n));
    ASSERT_NEAR(taps[m + n], window * ideal, 1e-12);
  }
}

TEST_F(CAudioFilterFIRHilbGenTest, LengthFollowsTheRunRate) {
  const CAudioFilterFIRHilbGen& hilbert = generator();
  struct CCase {
    double rate;
    double length;
    std::size_t taps;  // 2 floor(rate length / 2) + 1
  };
  const CCase cases[] = {
      {44100.0, kLength, 2207},  // h = 1103.007
      {48000.0, kLength, 2401},  // h = 1200.552
      {96000.0, kLength, 4803},  // h = 2401.104
      {44100.0, 0.00004, 1},     // h = 0.882: the centre tap alone
  };
  for (const CCase& row : cases) {
    SCOPED_TRACE(row.rate);
    EXPECT_EQ(hilbert.responseLength(lengthOf(row.length), row.rate), row.taps);
  }
  const std::vector<double> single = responseOf(hilbert, lengthOf(0.00004), kRate);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0], 0.0);
}

// The Blackman window costs the band edges: the response is flat to 0.01 dB
// from about 52 Hz to 21.99 kHz and rolls off below, by about 0.19 dB at
// 40 Hz and 2.9 dB at 20 Hz; throughout, the phase is -90 degrees.
TEST_F(CAudioFilterFIRHilbGenTest, ShiftsByQuarterTurnAtUnityGainAcrossTheBand) {
  const std::vector<double> taps = responseOf(generator(), lengthOf(kLength), kRate);
  ASSERT_EQ(taps.size(), 2207u);
  auto checkAt = [&](double freq, double expectedDb, double toleranceDb) {
    SCOPED_TRACE(freq);
    const std::complex<double> response = zeroPhaseResponseOf(taps, freq, kRate);
    // Antisymmetric taps: H = -2j sum tap[M+n] sin(n w), purely imaginary.
    EXPECT_NEAR(response.real(), 0.0, 1e-12);
    EXPECT_LT(response.imag(), 0.0);
    EXPECT_NEAR(decibelsOf(std::abs(response)), expectedDb, toleranceDb);
  };
  // Log-spaced through the low end, where the roll-off starts, then every
  // 10 Hz: the window's passband ripple is far smoother than that.
  constexpr int kLowSteps = 100;
  for (int i = 0; i <= kLowSteps; ++i) {
    checkAt(52.0 * std::pow(1000.0 / 52.0, static_cast<double>(i) / kLowSteps), 0.0, 0.01);
  }
  for (double freq = 1000.0; freq <= 21990.0; freq += 10.0) checkAt(freq, 0.0, 0.01);
  // The roll-off figures to the half-unit of their last digit.
  checkAt(40.0, -0.19, 0.005);
  checkAt(20.0, -2.9, 0.05);
}

}  // namespace
}  // namespace qln::test

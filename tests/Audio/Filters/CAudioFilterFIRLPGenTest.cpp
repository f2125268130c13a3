#include "Audio/Filters/CAudioFilterFIRLPGen.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

#include "FIRResponse.h"
#include "FilterGenFixture.h"
#include "support/FilterResponse.h"

namespace qln::test {
namespace {

using test::besselI0Series;
using test::decibelsOf;
using test::FilterGenFixture;
using test::responseOf;
using test::zeroPhaseResponseOf;

constexpr double kReferenceRate = 44100.0;

// The product's oversampling filters, all with `fixsr` on.
struct CProductFilter {
  const char* name;
  double length;  // seconds
  double freq;    // Hz
  double beta;
  std::size_t taps;  // 2 floor(44100^2 length / (8 freq)) + 1
};

const CProductFilter kProductFilters[] = {
    {"steep up", 0.015, 11025.0, 18.0, 661},     // h = 330.75
    {"steep down", 0.024, 10980.0, 18.0, 1063},  // h = 531.37
    {"soft", 0.0016, 12000.0, 18.4, 65},         // h = 32.41
};

CAudioFilterFIRParams paramsOf(double length, double freq, double beta, bool fixedRate) {
  CAudioFilterFIRParams params;
  params.length = length;
  params.freq = freq;
  params.beta = beta;
  params.fixedRate = fixedRate;
  return params;
}

CAudioFilterFIRParams paramsOf(const CProductFilter& filter) {
  return paramsOf(filter.length, filter.freq, filter.beta, true);
}

class CAudioFilterFIRLPGenTest : public FilterGenFixture {
 protected:
  const CAudioFilterFIRLPGen& generator() {
    CDataNode flt = holder();
    flt.addChild(CDataNode(CAudioFilterFIRLPGen::kTag, "lp"));
    return loadAndFind<CAudioFilterFIRLPGen>(flt, "flt.lp");
  }
};

TEST_F(CAudioFilterFIRLPGenTest, FixedRateLengthIsTheSameAtEveryRunRate) {
  const CAudioFilterFIRLPGen& lowPass = generator();
  for (const CProductFilter& filter : kProductFilters) {
    for (double rate : {44100.0, 88200.0, 176400.0}) {
      SCOPED_TRACE(testing::Message() << filter.name << " at " << rate);
      EXPECT_EQ(lowPass.responseLength(paramsOf(filter), rate), filter.taps);
      EXPECT_EQ(responseOf(lowPass, paramsOf(filter), rate).size(), filter.taps);
    }
  }
  // Without it the run rate designs: 48000^2 0.015 / (8 11025) = 391.84.
  EXPECT_EQ(lowPass.responseLength(paramsOf(0.015, 11025.0, 18.0, false), 48000.0), 783u);
}

// Every tap against sin(n w) / (n pi) times the Kaiser window, with I0 from
// its power series. The generator's polynomial I0 is good to 1.9e-7
// relative, so a window value, a ratio of two of them, to 4e-7.
TEST_F(CAudioFilterFIRLPGenTest, TapsAreTheKaiserWindowedSinc) {
  struct CCase {
    const char* what;
    CAudioFilterFIRParams params;
    double rate;
    double designRate;
    double betaUsed;
  };
  const CCase cases[] = {
      {"steep up", paramsOf(kProductFilters[0]), 88200.0, kReferenceRate, 18.0},
      {"steep down", paramsOf(kProductFilters[1]), 176400.0, kReferenceRate, 18.0},
      {"soft", paramsOf(kProductFilters[2]), 88200.0, kReferenceRate, 18.4},
      {"run rate", paramsOf(0.002, 9000.0, 7.0, false), 48000.0, 48000.0, 7.0},
      {"beta below 1", paramsOf(0.0016, 12000.0, 0.5, true), 88200.0, kReferenceRate, 1.0},
      {"beta above 350", paramsOf(0.0016, 12000.0, 400.0, true), 88200.0, kReferenceRate, 350.0},
  };
  const CAudioFilterFIRLPGen& lowPass = generator();
  for (const CCase& row : cases) {
    SCOPED_TRACE(row.what);
    const std::vector<double> taps = responseOf(lowPass, row.params, row.rate);
    const double h = row.designRate * row.designRate * row.params.length / (8.0 * row.params.freq);
    const auto m = static_cast<std::size_t>(std::floor(h));
    ASSERT_EQ(taps.size(), 2 * m + 1);
    const double w = 2.0 * std::numbers::pi * row.params.freq / row.designRate;
    EXPECT_NEAR(taps[m], w / std::numbers::pi, 1e-15);
    const double i0Beta = besselI0Series(row.betaUsed);
    for (std::size_t n = 1; n <= m; ++n) {
      SCOPED_TRACE(n);
      ASSERT_EQ(taps[m - n], taps[m + n]);
      const double x = static_cast<double>(n) / h;
      const double window = besselI0Series(row.betaUsed * std::sqrt(1.0 - x * x)) / i0Beta;
      const double expected = window * std::sin(static_cast<double>(n) * w) /
                              (static_cast<double>(n) * std::numbers::pi);
      ASSERT_NEAR(taps[m + n], expected, 4e-7 * std::abs(expected) + 1e-15);
    }
  }
}

// Kaiser's design rules give the attenuation A = beta / 0.1102 + 8.7 dB
// (172 dB at beta 18) beyond the cutoff plus half the transition width
// (A - 8) / (2.285 N) rad for N + 1 taps, and a passband ripple of the same
// delta = 10^(-A/20). The rules are empirical fits: right at that band edge
// these lengths fall short of A by up to 6.4 dB, and the same taps with I0
// from its series do too, so the allowance is not the polynomial's.
TEST_F(CAudioFilterFIRLPGenTest, ProductFiltersMeetKaisersAttenuation) {
  const CAudioFilterFIRLPGen& lowPass = generator();
  for (const CProductFilter& filter : kProductFilters) {
    SCOPED_TRACE(filter.name);
    // Any run rate gives the same taps; the response is read at the
    // reference rate, where freq is the cutoff.
    const std::vector<double> taps = responseOf(lowPass, paramsOf(filter), 88200.0);
    ASSERT_EQ(taps.size(), filter.taps);
    const double attenuation = filter.beta / 0.1102 + 8.7;
    const double order = static_cast<double>(taps.size() - 1);
    const double transition =
        (attenuation - 8.0) / (2.285 * order) * kReferenceRate / (2.0 * std::numbers::pi);
    const double ripple = std::pow(10.0, -attenuation / 20.0);
    double sum = 0.0;
    for (double tap : taps) sum += tap;
    EXPECT_NEAR(sum, 1.0, 2.0 * ripple);

    const double passEnd = filter.freq - transition / 2.0;
    const double stopStart = filter.freq + transition / 2.0;
    // Sidelobes are about fs / N apart; eight points to a lobe find each peak.
    const double step = kReferenceRate / (8.0 * order);
    double worstPassDb = 0.0;
    for (double freq = 0.0; freq <= passEnd; freq += step) {
      const double db = decibelsOf(std::abs(zeroPhaseResponseOf(taps, freq, kReferenceRate)));
      worstPassDb = std::max(worstPassDb, std::abs(db));
    }
    double worstStopDb = -400.0;
    for (double freq = stopStart; freq <= kReferenceRate / 2.0; freq += step) {
      const double db = decibelsOf(std::abs(zeroPhaseResponseOf(taps, freq, kReferenceRate)));
      worstStopDb = std::max(worstStopDb, db);
    }
    // The measured figures, in the test report.
    const std::string name = filter.name;
    RecordProperty(name + " transition Hz", (testing::Message() << transition).GetString());
    RecordProperty(name + " passband dB", (testing::Message() << worstPassDb).GetString());
    RecordProperty(name + " stopband dB", (testing::Message() << worstStopDb).GetString());
    constexpr double kEdgeShortfallDb = 8.0;
    EXPECT_LT(worstPassDb, 2.0 * decibelsOf(1.0 + ripple));
    EXPECT_LT(worstStopDb, -(attenuation - kEdgeShortfallDb));
  }
}

}  // namespace
}  // namespace qln::test

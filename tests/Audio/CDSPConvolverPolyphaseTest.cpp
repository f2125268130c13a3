#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Audio/CDSPConvolverBranch.h"
#include "Audio/CDSPConvolverPolyphase.h"

namespace qln::test {
namespace {

using CMode = CDSPConvolverPolyphase::CMode;

// Longest call at the full rate.
constexpr std::int32_t kMaxBlock = 1024;
constexpr std::int32_t kInputLength = 6000;
constexpr double kInterpolationGain = 2.0;
// Against the peak of the full-rate reference: the transforms' round-off.
constexpr double kRelativeTolerance = 1e-12;

std::vector<double> noise(std::size_t count, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> values(count);
  for (double& value : values) value = uniform(generator);
  return values;
}

// A windowed sinc low-pass of 2 half + 1 taps with cutoff `fraction` of the
// rate, its sines made by the same kind of recursion as a designer would use,
// so a quarter-rate cutoff leaves round-off instead of exact zeros.
std::vector<double> lowPass(std::size_t half, double fraction) {
  const double w = 2.0 * std::numbers::pi * fraction;
  std::vector<double> taps(2 * half + 1);
  taps[half] = w / std::numbers::pi;
  double previous = 0.0, current = std::sin(w);
  for (std::size_t n = 1; n <= half; ++n) {
    const double window =
        0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(n) / (half + 1.0));
    const double tap = window * current / (std::numbers::pi * static_cast<double>(n));
    taps[half + n] = tap;
    taps[half - n] = tap;
    const double next = 2.0 * std::cos(w) * current - previous;
    previous = current;
    current = next;
  }
  return taps;
}

// y[t] = sum_k h[k] u[t - k - B], in long double.
std::vector<double> fullRate(const std::vector<double>& u, const std::vector<double>& h,
                             std::int64_t block) {
  std::vector<double> y(u.size());
  for (std::int64_t t = 0; t < static_cast<std::int64_t>(u.size()); ++t) {
    long double sum = 0.0L;
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(h.size()); ++k) {
      const std::int64_t at = t - k - block;
      if (at < 0) break;
      sum += static_cast<long double>(h[static_cast<std::size_t>(k)]) *
             u[static_cast<std::size_t>(at)];
    }
    y[static_cast<std::size_t>(t)] = static_cast<double>(sum);
  }
  return y;
}

// Zero insertion with the gain, then the full-rate filter.
std::vector<double> interpolated(const std::vector<double>& x, const std::vector<double>& h,
                                 std::int32_t block) {
  std::vector<double> stuffed(2 * x.size(), 0.0);
  for (std::size_t i = 0; i < x.size(); ++i) stuffed[2 * i] = kInterpolationGain * x[i];
  return fullRate(stuffed, h, block);
}

// The full-rate filter, then every other sample from -phase on.
std::vector<double> decimated(const std::vector<double>& x, const std::vector<double>& h,
                              std::int32_t block, std::int32_t phase) {
  const std::vector<double> y = fullRate(x, h, block);
  std::vector<double> kept(x.size() / 2);
  for (std::size_t j = 0; j < kept.size(); ++j) {
    const auto at = static_cast<std::int64_t>(2 * j) - phase;
    kept[j] = at < 0 ? 0.0 : y[static_cast<std::size_t>(at)];
  }
  return kept;
}

// Runs x through in random calls of 1..kMaxBlock / 2 samples at the lower rate.
std::vector<double> runInRandomBlocks(CDSPConvolverPolyphase& filter, CMode mode,
                                      const std::vector<double>& x, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<std::int32_t> lengths(1, kMaxBlock / 2);
  const bool up = mode == CMode::kInterpolate;
  const std::size_t lowCount = up ? x.size() : x.size() / 2;
  std::vector<double> out(up ? 2 * x.size() : lowCount);
  for (std::size_t at = 0; at < lowCount;) {
    const auto low = static_cast<std::int32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(lengths(generator)), lowCount - at));
    const double* in = x.data() + (up ? at : 2 * at);
    double* into = out.data() + (up ? 2 * at : at);
    filter.process(in, into, up ? 2 * low : low);
    at += static_cast<std::size_t>(low);
  }
  return out;
}

void expectClose(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  double peak = 0.0;
  for (double value : expected) peak = std::max(peak, std::abs(value));
  ASSERT_GT(peak, 0.0);
  double worst = 0.0;
  std::size_t worstAt = 0;
  for (std::size_t n = 0; n < actual.size(); ++n) {
    const double error = std::abs(actual[n] - expected[n]);
    if (error > worst) {
      worst = error;
      worstAt = n;
    }
  }
  EXPECT_LE(worst, kRelativeTolerance * peak)
      << "at " << worstAt << ": " << actual[worstAt] << " instead of " << expected[worstAt];
}

struct CCase {
  const char* label;
  CMode mode;
  std::int32_t phase;
  std::size_t half;
  double cutoff;
  std::int32_t block;
};

class CDSPConvolverPolyphaseTest : public testing::TestWithParam<CCase> {};

// Each mode gives what the rate changer and the full-rate filter in series
// give, for long responses (transforms), short ones (direct form), a
// half-band one, odd and even decimation phases, and block latencies down
// to one sample.
TEST_P(CDSPConvolverPolyphaseTest, MatchesTheFullRateFilterAroundTheRateChange) {
  const CCase& c = GetParam();
  const std::vector<double> h = lowPass(c.half, c.cutoff);
  const auto count = static_cast<std::int32_t>(h.size());
  CDSPConvolverPolyphase filter;
  ASSERT_FALSE(
      filter.prepare(c.mode, h.data(), count, count, c.block, kMaxBlock, kInterpolationGain));
  if (c.phase != 0) filter.setPhase(c.phase);
  const std::vector<double> x = noise(kInputLength, 7);
  const std::vector<double> expected = c.mode == CMode::kInterpolate
                                           ? interpolated(x, h, c.block)
                                           : decimated(x, h, c.block, c.phase);
  expectClose(runInRandomBlocks(filter, c.mode, x, 11), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CDSPConvolverPolyphaseTest,
    testing::Values(CCase{"upHalfBandLong", CMode::kInterpolate, 0, 330, 0.25, 64},
                    CCase{"upShort", CMode::kInterpolate, 0, 32, 0.272, 32},
                    CCase{"upZeroLatency", CMode::kInterpolate, 0, 7, 0.2, 1},
                    CCase{"downEvenLong", CMode::kDecimate, 0, 531, 0.249, 128},
                    CCase{"downOddLong", CMode::kDecimate, 1, 531, 0.249, 128},
                    CCase{"downOddShort", CMode::kDecimate, 1, 32, 0.272, 32},
                    CCase{"downOddHalfBand", CMode::kDecimate, 1, 100, 0.25, 2},
                    CCase{"downZeroLatency", CMode::kDecimate, 1, 7, 0.2, 1}),
    [](const testing::TestParamInfo<CCase>& param) { return std::string(param.param.label); });

// The half-band design's even phase holds only its centre tap once the
// round-off of its ideal zeros is recognised: one multiplication a sample.
TEST(CDSPConvolverPolyphaseHalfBand, TheCentrePhaseRunsAsOneTap) {
  const std::vector<double> h = lowPass(330, 0.25);
  double roundOff = 0.0;
  for (std::size_t n = 2; n <= 330; n += 2) roundOff = std::max(roundOff, std::abs(h[330 + n]));
  ASSERT_GT(roundOff, 0.0) << "the design should leave round-off, not exact zeros";
  const auto count = static_cast<std::int32_t>(h.size());
  CDSPConvolverPolyphase filter;
  ASSERT_FALSE(filter.prepare(CMode::kInterpolate, h.data(), count, count, 64, kMaxBlock,
                              kInterpolationGain));
  // Tap 330 (the centre) is even: phase 0 holds the even taps.
  EXPECT_TRUE(filter.branch(0).isDirect());
  EXPECT_EQ(filter.branch(0).directTaps(), 1);
  EXPECT_FALSE(filter.branch(1).isDirect());
}

// A response longer than what was prepared is refused and the old one keeps running.
TEST(CDSPConvolverPolyphaseResponse, TooLongIsRefusedAndTheOldOneStays) {
  const std::vector<double> h = lowPass(40, 0.2);
  const std::vector<double> longer = lowPass(41, 0.2);
  const auto count = static_cast<std::int32_t>(h.size());
  CDSPConvolverPolyphase filter;
  ASSERT_FALSE(
      filter.prepare(CMode::kDecimate, h.data(), count, count, 16, kMaxBlock, kInterpolationGain));
  const CErrorPtr error =
      filter.setResponse(longer.data(), static_cast<std::int32_t>(longer.size()), 0);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "The response of 83 taps does not fit the 81 prepared.");
  const std::vector<double> x = noise(2000, 3);
  expectClose(runInRandomBlocks(filter, CMode::kDecimate, x, 5), decimated(x, h, 16, 0));
}

}  // namespace
}  // namespace qln::test

/*
 * Tests that CDSPConvolver, once prepared with a response capacity, a power-of-two block latency,
 * a largest call length and an FFT variant, outputs the convolution with its response delayed by
 * exactly the block latency, for every variant CDSPFFT reports. The order is prepare, setResponse,
 * then process. runInRandomBlocks feeds the input in random call lengths, alternating separate and
 * in-place buffers. A long-double direct sum checks every output sample for small cases and every
 * stride-th one for large ones. Further tests cover a response switched mid-run, and the errors
 * and fallbacks of prepare and setResponse.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Audio/CDSPConvolver.h"
#include "Audio/CDSPFFT.h"

namespace qln::test {
namespace {

// Longest process call: passed to prepare as the maximum, and the top of the random call lengths.
constexpr std::int32_t kMaxBlock = 1024;
// Input beyond the response, so that every partition meets full history.
constexpr std::int32_t kExtraSamples = 3000;
// Long double products the reference may spend per case; beyond that it
// checks every few output samples.
constexpr double kReferenceBudget = 1.2e7;
// Against the output's own size ||h||_2 max|x|: each transform adds about
// eps sqrt(log2 N) of it, and the partial products add up in quadrature.
constexpr double kRelativeTolerance = 1e-12;

std::vector<double> noise(std::int32_t count, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> values(static_cast<std::size_t>(count));
  for (double& value : values) value = uniform(generator);
  return values;
}

// sum_k h[k] x[t - k - delay], summed in long double.
double delayedConvolution(const std::vector<double>& h, const std::vector<double>& x,
                          std::int64_t t, std::int64_t delay) {
  long double sum = 0.0L;
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(h.size()); ++k) {
    const std::int64_t at = t - k - delay;
    // As k grows the index only falls, so once it is negative every remaining term lies before the
    // input's start and counts as silence.
    if (at < 0) break;
    sum +=
        static_cast<long double>(h[static_cast<std::size_t>(k)]) * x[static_cast<std::size_t>(at)];
  }
  return static_cast<double>(sum);
}

// The Euclidean norm of the taps; times the input bound of 1, this is the scale kRelativeTolerance
// is multiplied by.
double outputScale(const std::vector<double>& h) {
  double energy = 0.0;
  for (double tap : h) energy += tap * tap;
  // The input noise is bounded by 1.
  return std::sqrt(energy);
}

// Runs x through the convolver in random block lengths 1..kMaxBlock, every
// other block in place; `beforeBlock` runs with the number of samples
// processed so far before each block.
template <class TBeforeBlock>
std::vector<double> runInRandomBlocks(CDSPConvolver& convolver, const std::vector<double>& x,
                                      unsigned seed, TBeforeBlock beforeBlock) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<std::int32_t> lengths(1, kMaxBlock);
  std::vector<double> y(x.size());
  const auto total = static_cast<std::int32_t>(x.size());
  bool inPlace = false;
  for (std::int32_t done = 0; done < total;) {
    // Called before the length is drawn, so a response switch lands between two calls, never
    // inside one.
    beforeBlock(done);
    // The draw is clipped to what remains, so the last call may be shorter than drawn.
    const std::int32_t n = std::min(lengths(generator), total - done);
    // Copying the input into y first makes process read and write the same buffer; alternating
    // covers both the aliased and the separate case in one run.
    if (inPlace) {
      std::copy_n(x.begin() + done, n, y.begin() + done);
      convolver.process(y.data() + done, y.data() + done, n);
    } else {
      convolver.process(x.data() + done, y.data() + done, n);
    }
    inPlace = !inPlace;
    done += n;
  }
  return y;
}

struct CCase {
  std::int32_t taps;
  std::int32_t blockLatency;
  std::int32_t variant;
};

std::string caseName(const testing::TestParamInfo<CCase>& info) {
  std::string variant = CDSPFFT::variant(info.param.variant).name;
  std::replace(variant.begin(), variant.end(), '-', '_');
  return std::to_string(info.param.taps) + "taps_B" + std::to_string(info.param.blockLatency) +
         "_" + variant;
}

std::vector<CCase> allCases() {
  std::vector<CCase> cases;
  for (std::int32_t v = 0; v < CDSPFFT::variantCount(); ++v) {
    for (std::int32_t taps : {1, 65, 661, 1063, 2207, 20000})
      for (std::int32_t blockLatency : {32, 64, 128}) cases.push_back({taps, blockLatency, v});
    // Blocks shorter than half the smallest transform.
    for (std::int32_t blockLatency : {1, 2, 4}) cases.push_back({65, blockLatency, v});
  }
  return cases;
}

class CDSPConvolverTest : public testing::TestWithParam<CCase> {
 protected:
  void SetUp() override {
    const CCase& c = GetParam();
    // A null error means success; c.variant selects the transform variant.
    ASSERT_FALSE(convolver.prepare(c.taps, c.blockLatency, kMaxBlock, c.variant));
    response = noise(c.taps, 11);
    input = noise(c.taps + kExtraSamples, 12);
    // Direct-sum cost: 20000 taps over 23000 samples is 4.6e8 products, giving a stride of 38;
    // 2207 taps over 5207 samples is about 1.15e7, under the budget, so the stride stays 1.
    const double products = static_cast<double>(input.size()) * c.taps;
    stride = std::max<std::int64_t>(1, static_cast<std::int64_t>(products / kReferenceBudget));
  }

  CDSPConvolver convolver;
  std::vector<double> response;
  std::vector<double> input;
  // Every stride-th output sample is checked against the direct sum.
  std::int64_t stride = 1;
};

TEST_P(CDSPConvolverTest, OutputIsTheConvolutionDelayedByTheBlockLatency) {
  ASSERT_FALSE(convolver.setResponse(response.data(), static_cast<std::int32_t>(response.size())));
  EXPECT_EQ(convolver.blockLatency(), GetParam().blockLatency);
  const std::vector<double> y = runInRandomBlocks(convolver, input, 13, [](std::int32_t) {});
  const double tolerance = kRelativeTolerance * outputScale(response);
  for (std::int64_t t = 0; t < static_cast<std::int64_t>(y.size()); t += stride) {
    ASSERT_NEAR(y[static_cast<std::size_t>(t)],
                delayedConvolution(response, input, t, GetParam().blockLatency), tolerance)
        << "sample " << t;
  }
}

TEST_P(CDSPConvolverTest, NewResponseAppliesFromTheBlockAfterTheSwitchOnwards) {
  const std::int32_t taps = GetParam().taps;
  const std::int32_t blockLatency = GetParam().blockLatency;
  const std::vector<double> second = noise(taps, 14);
  ASSERT_FALSE(convolver.setResponse(response.data(), taps));
  // Mid-block, once the whole history is in use.
  const std::int32_t switchAfter = taps + blockLatency / 2 + 1;
  std::int32_t switchedAt = -1;
  const std::vector<double> y = runInRandomBlocks(convolver, input, 15, [&](std::int32_t done) {
    if (switchedAt < 0 && done >= switchAfter) {
      ASSERT_FALSE(convolver.setResponse(second.data(), taps));
      switchedAt = done;
    }
  });
  ASSERT_GE(switchedAt, 0);
  // The first multiple of the block latency strictly after the switch: with a latency of 32, a
  // switch at 100 or exactly at 96 both give 128. Every output before it, history included, still
  // uses the old response; every output from it on uses the new response over the whole history.
  const std::int64_t firstNew = (switchedAt / blockLatency + 1) * std::int64_t{blockLatency};
  const double tolerance =
      kRelativeTolerance * std::max(outputScale(response), outputScale(second));
  // Every sample around the switch, then sparsely.
  for (std::int64_t t = firstNew - 2 * blockLatency; t < static_cast<std::int64_t>(y.size());
       t += (t < firstNew + 2 * blockLatency ? 1 : stride)) {
    if (t < 0) continue;
    const std::vector<double>& expected = t < firstNew ? response : second;
    ASSERT_NEAR(y[static_cast<std::size_t>(t)],
                delayedConvolution(expected, input, t, blockLatency), tolerance)
        << "sample " << t << ", switched after " << switchedAt;
  }
}

INSTANTIATE_TEST_SUITE_P(ResponsesAndLatencies, CDSPConvolverTest, testing::ValuesIn(allCases()),
                         caseName);

TEST(CDSPConvolverPrepareTest, RejectsBlockLatenciesThatAreNotPowersOfTwoInRange) {
  // Zero, 3 and 48 are not powers of two; twice the largest latency is out of range.
  for (std::int32_t blockLatency : {0, 3, 48, CDSPConvolver::kMaxBlockLatency * 2}) {
    CDSPConvolver convolver;
    CErrorPtr error = convolver.prepare(100, blockLatency, kMaxBlock);
    ASSERT_TRUE(error) << blockLatency;
    EXPECT_EQ(error->text(), "The block latency '" + std::to_string(blockLatency) +
                                 "' is not a power of two from 1 to 16384.");
  }
}

TEST(CDSPConvolverPrepareTest, RejectsEmptyResponsesAndBlocks) {
  CDSPConvolver convolver;
  CErrorPtr error = convolver.prepare(0, 32, kMaxBlock);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "The response length '0' or the block length '1024' is not positive.");
  // A largest call length of zero is refused as well.
  EXPECT_TRUE(convolver.prepare(100, 32, 0));
}

TEST(CDSPConvolverPrepareTest, IsSilentBeforeAnySuccessfulPrepare) {
  CDSPConvolver convolver;
  // A latency of 3 fails, so nothing has been prepared; process must still overwrite y's -1 fill
  // with zeros.
  ASSERT_TRUE(convolver.prepare(100, 3, kMaxBlock));
  const std::vector<double> x(8, 1.0);
  std::vector<double> y(x.size(), -1.0);
  convolver.process(x.data(), y.data(), static_cast<std::int32_t>(x.size()));
  EXPECT_EQ(y, std::vector<double>(x.size(), 0.0));
}

TEST(CDSPConvolverPrepareTest, SetResponseRejectsMoreTapsThanPreparedAndKeepsTheOldOne) {
  CDSPConvolver convolver;
  ASSERT_FALSE(convolver.prepare(40, 32, kMaxBlock));
  // For 40 taps at latency 32 the capacity reported is 64, and that capacity, not the 40
  // requested, is the limit setResponse enforces.
  EXPECT_EQ(convolver.responseCapacity(), 64);
  const std::vector<double> unit = {1.0};
  // A unit impulse makes the output the input shifted by the 32-sample latency.
  ASSERT_FALSE(convolver.setResponse(unit.data(), 1));
  const std::vector<double> tooLong(65, 1.0);
  // The refused call must leave the unit impulse in place, which the comparison below checks.
  CErrorPtr error = convolver.setResponse(tooLong.data(), 65);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "The response of 65 taps does not fit the 64 prepared.");
  // Still the unit impulse: the input comes out 32 samples late.
  const std::vector<double> x = noise(96, 16);
  std::vector<double> y(x.size());
  convolver.process(x.data(), y.data(), static_cast<std::int32_t>(x.size()));
  for (std::size_t t = 0; t < y.size(); ++t)
    EXPECT_NEAR(y[t], t < 32 ? 0.0 : x[t - 32], 1e-15) << t;
}

}  // namespace
}  // namespace qln::test

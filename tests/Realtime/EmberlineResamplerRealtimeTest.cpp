// The product's upsampler and downsampler back to back, switched through
// every oversampling mode and host request while host blocks of 1 to 512
// samples run: no switch allocates on the audio thread, the output stays
// finite, and each switch ends with the signal passing at unity gain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "support/AllocationCount.h"
#include "support/ResamplerFixture.h"

namespace qln::test {
namespace {

constexpr std::int32_t kMaxBlock = 512;
constexpr std::int32_t kChannels = 2;
// Host block lengths, taken in turn so that switches fall on each of them.
constexpr std::int32_t kLengths[] = {1, 7, 64, kMaxBlock};
// A switch primes the new lane for its latency and crossfades to it: a few
// thousand samples, far fewer than this many blocks.
constexpr int kMaxBlocksPerSwitch = 20000;
// A sine well inside the pass band, away from full scale.
constexpr double kFrequency = 1000.0;
constexpr double kAmplitude = 0.5;
// The sampled peak of a block of the sine is at least its amplitude times
// cos(pi f / rate), 0.0013 below it here; the pass-band ripple is far smaller.
constexpr double kPeakTolerance = 0.01;

class EmberlineResamplerRealtimeTest : public ResamplerFixture {
 protected:
  EmberlineResamplerRealtimeTest() : input(kChannels), output(kChannels) {
    for (auto* buffers : {&input, &output}) {
      for (std::vector<double>& channel : *buffers) channel.assign(kMaxBlock, 0.0);
    }
    CDataNode trip = composite("rtTrip", "1");
    trip.addChild(resampler("up", true));
    trip.addChild(resampler("down", false));
    makeGraph(trip, kMaxBlock, kHostRate, kChannels);
    // A change before the first block applies at once, uncrossfaded: run
    // one, so that every switch below primes and crossfades.
    runBlock();
  }

  // Runs the next host block of the sine (the right channel inverted), of
  // the next length in turn. Allocation-free.
  void runBlock() {
    const std::int32_t length = kLengths[nextLength];
    nextLength = (nextLength + 1) % static_cast<std::int32_t>(std::size(kLengths));
    for (std::int32_t n = 0; n < length; ++n) {
      const double phase = 2.0 * std::numbers::pi * kFrequency * double(position + n) / kHostRate;
      input[0][static_cast<std::size_t>(n)] = kAmplitude * std::sin(phase);
      input[1][static_cast<std::size_t>(n)] = -input[0][static_cast<std::size_t>(n)];
    }
    position += length;
    const double* inputs[] = {input[0].data(), input[1].data()};
    double* outputs[] = {output[0].data(), output[1].data()};
    graph->process(inputs, outputs, length);
    lastLength = length;
  }
  // Whether every sample of the last block is finite.
  bool lastBlockFinite() const {
    return std::all_of(output.begin(), output.end(), [this](const std::vector<double>& channel) {
      return std::all_of(channel.begin(), channel.begin() + lastLength,
                         [](double sample) { return std::isfinite(sample); });
    });
  }
  double lastBlockPeak(std::size_t channel) const {
    const std::vector<double>& samples = output[channel];
    double peak = 0.0;
    for (std::int32_t n = 0; n < lastLength; ++n) {
      peak = std::max(peak, std::abs(samples[static_cast<std::size_t>(n)]));
    }
    return peak;
  }

  std::vector<std::vector<double>> input;
  std::vector<std::vector<double>> output;
  std::int32_t nextLength = 0;
  std::int32_t lastLength = 0;
  std::int64_t position = 0;
};

TEST_F(EmberlineResamplerRealtimeTest, SwitchingOversamplingAllocatesNothingOnTheAudioThread) {
  // "Auto;1X;2X;4X;8X" as 0..4; 1X first, so every host request meets a
  // change of exponent in both directions.
  const double kModes[] = {1, 2, 3, 4, 0};
  for (int hostMode = -3; hostMode <= 3; ++hostMode) {
    for (double mode : kModes) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", host mode " << hostMode);
      // The user's choice rules unless it is "Auto" or the host insists.
      const std::int32_t expected =
          mode != 0 && hostMode >= 0 ? static_cast<std::int32_t>(mode) - 1 : std::abs(hostMode);
      set("oversampling", mode);
      set("host-oversampling-mode", hostMode);
      long allocations = 0;
      bool finite = true;
      int blocks = 0;
      {
        const AllocationCount count;
        do {
          runBlock();
          finite = finite && lastBlockFinite();
        } while (top().isRestructuring() && ++blocks < kMaxBlocksPerSwitch);
        // Then a whole block of the new structure at full level.
        do {
          runBlock();
          finite = finite && lastBlockFinite();
        } while (lastLength != kMaxBlock);
        allocations = count.made();
      }
      EXPECT_EQ(allocations, 0);
      EXPECT_TRUE(finite);
      ASSERT_FALSE(top().isRestructuring());
      EXPECT_EQ(resamplerNamed("up").exponent(), expected);
      EXPECT_EQ(resamplerNamed("down").exponent(), expected);
      EXPECT_NEAR(lastBlockPeak(0), kAmplitude, kPeakTolerance);
      EXPECT_NEAR(lastBlockPeak(1), kAmplitude, kPeakTolerance);
    }
  }
}

}  // namespace
}  // namespace qln::test

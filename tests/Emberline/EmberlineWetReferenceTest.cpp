#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ChainFixture.h"
#include "ReferenceChain.h"

namespace qln::test {
namespace {

using reference::decibels;

// A mix that moves the ellipse around: two tones and some noise, peaking
// below full scale, so that "Lvl.dep" bends it less than "Omni".
std::vector<double> programme(std::size_t length, double rate) {
  std::vector<double> made(length);
  std::uint32_t state = 12345;
  for (std::size_t n = 0; n < length; ++n) {
    state = state * 1664525u + 1013904223u;
    const double noise = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) - 0.5;
    const double t = static_cast<double>(n) / rate;
    made[n] = 0.4 * std::sin(2.0 * std::numbers::pi * 220.0 * t) +
              0.25 * std::sin(2.0 * std::numbers::pi * 3170.0 * t + 1.0) + 0.15 * noise;
  }
  return made;
}

class EmberlineWetReferenceTest : public ChainFixture {
 protected:
  void apply(const reference::CSettings& settings) {
    set("oversampling", 1.0);
    set("modEmberline.koren-model", settings.model);
    set("modEmberline.mode", settings.levelDependent ? 1.0 : 0.0);
    set("modEmberline.voltage", settings.voltage);
    set("modEmberline.current", settings.current);
    for (std::int32_t k = 0; k < 2; ++k) {
      set("modEmberline.em-gain", settings.emphasis[k], k);
      set("modEmberline.eq-gain", settings.eq[k], k);
    }
    set("modOutGain.gain", settings.outputGain);
  }
};

// The shipped chain at the host rate gives what the formulas give, sample
// for sample from the first one on (latency included).
TEST_F(EmberlineWetReferenceTest, WetOutputFollowsTheFormulas) {
  struct {
    const char* label;
    reference::CSettings settings;
  } const kCases[] = {
      {"emphasis on", {0, false, 0.5, 0.5, {decibels(9), decibels(-6)}, {1, 1}, 1.0}},
      {"EQ on",
       {1, false, decibels(-4), decibels(-7), {1, 1}, {decibels(4), decibels(-3)}, decibels(-2)}},
      {"Lvl.dep",
       {3,
        true,
        decibels(-3),
        decibels(-8),
        {decibels(6), decibels(6)},
        {decibels(2), decibels(-1)},
        decibels(1.5)}},
      {"another tube, both shaped",
       {5,
        false,
        decibels(-9),
        decibels(-2),
        {decibels(-12), decibels(15)},
        {decibels(-5), decibels(3)},
        1.0}},
  };
  const std::vector<double> input = programme(8192, kHostRate);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    makeChain();
    apply(c.settings);
    // 300-sample blocks: the blocks and the FIR's partitions do not line up.
    const std::vector<double> output = run(input, 300);
    const std::vector<double> expected = reference::wetOutput(input, c.settings, kHostRate);
    double peak = 0.0;
    for (double value : expected) peak = std::max(peak, std::abs(value));
    ASSERT_GT(peak, 0.1);
    double worst = 0.0;
    std::size_t worstAt = 0;
    for (std::size_t n = 0; n < output.size(); ++n) {
      const double error = std::abs(output[n] - expected[n]);
      if (error > worst) {
        worst = error;
        worstAt = n;
      }
    }
    EXPECT_LE(worst, 1e-6 * peak) << "at sample " << worstAt << ": " << output[worstAt]
                                  << " instead of " << expected[worstAt];
  }
}

}  // namespace
}  // namespace qln::test

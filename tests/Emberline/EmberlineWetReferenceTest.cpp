#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Audio/Processes/CModFilterFIR.h"
#include "Audio/Processes/CModResampler.h"
#include "ChainFixture.h"
#include "ReferenceChain.h"
#include "support/PlainResampling.h"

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

// ---- Oversampled ----

// A resampler stage's filter as the chain designed it: its taps and the
// block latency of its convolution.
// Zero insertion (kept samples doubled) and the full-rate filter, stage by stage.
std::vector<double> upsampled(std::vector<double> signal, const std::vector<CStageFilter>& stages) {
  for (const CStageFilter& stage : stages) {
    std::vector<double> stuffed(2 * signal.size(), 0.0);
    for (std::size_t i = 0; i < signal.size(); ++i) stuffed[2 * i] = 2.0 * signal[i];
    signal = filtered(stuffed, stage);
  }
  return signal;
}

// The full-rate filter and every other sample, stage by stage; a stage whose
// input lags by an odd number of samples keeps the odd ones, so the output
// lags by a whole number of its own samples.
std::vector<double> downsampled(std::vector<double> signal, const std::vector<CStageFilter>& stages,
                                std::int64_t latency) {
  for (const CStageFilter& stage : stages) {
    const std::vector<double> full = filtered(signal, stage);
    latency += stage.latency();
    const std::int64_t late = latency & 1;
    latency = (latency + late) / 2;
    signal.assign(full.size() / 2, 0.0);
    for (std::size_t j = 0; j < signal.size(); ++j) {
      const std::int64_t at = 2 * static_cast<std::int64_t>(j) - late;
      if (at >= 0) signal[j] = full[static_cast<std::size_t>(at)];
    }
  }
  return signal;
}

class EmberlineOversampledReferenceTest : public EmberlineWetReferenceTest {
 protected:
  // The resampler's stage filters in running order.
  std::vector<CStageFilter> stageFilters(const char* name) {
    const auto& resampler = dynamic_cast<const CModResampler&>(*main().findProcess(name));
    std::vector<CStageFilter> made;
    for (std::int32_t position = 0; position < resampler.stageProcessCount(); ++position) {
      auto* filter = dynamic_cast<CModFilterFIR*>(&resampler.stageProcess(position));
      if (!filter) continue;
      const CModFilterFIRModule& module = filter->module(0, 0);
      CStageFilter stage;
      stage.taps.assign(module.responseStorage(),
                        module.responseStorage() + module.responseLength());
      stage.blockLatency = filter->latency() - (module.responseLength() - 1) / 2;
      made.push_back(std::move(stage));
    }
    return made;
  }
};

// The shipped chain at every factor gives what the formulas give at the
// oversampled rate between plainly computed resamplers, sample for sample
// from the first one on: both paths upsampled alike, the main one delayed to
// meet the Hilbert path, the effect at the oversampled rate, then the
// downsampler.
TEST_F(EmberlineOversampledReferenceTest, OversampledOutputFollowsTheFormulasAndPlainResamplers) {
  const reference::CSettings settings = {3,
                                         true,
                                         decibels(-3),
                                         decibels(-8),
                                         {decibels(6), decibels(6)},
                                         {decibels(2), decibels(-1)},
                                         decibels(1.5)};
  const std::vector<double> input = programme(3000, kHostRate);
  const std::vector<double> hilbert = reference::hilbertTaps(kHostRate);
  const std::int64_t hilbertLatency =
      static_cast<std::int64_t>(hilbert.size() - 1) / 2 + reference::kHilbertBlockLatency;
  std::vector<double> quadratureIn(input.size(), 0.0);
  for (std::size_t n = 0; n < input.size(); ++n) {
    for (std::size_t k = 0; k < hilbert.size() && k + reference::kHilbertBlockLatency <= n; ++k) {
      quadratureIn[n] += hilbert[k] * input[n - reference::kHilbertBlockLatency - k];
    }
  }
  for (std::int32_t state = 1; state <= 4; ++state) {
    const std::int32_t factor = 1 << (state - 1);
    SCOPED_TRACE(factor);
    makeChain();
    apply(settings);
    set("oversampling", state);
    settle();
    const std::vector<double> output = run(input, 300);

    const std::vector<CStageFilter> up =
        factor > 1 ? stageFilters("modUpsampler") : std::vector<CStageFilter>();
    const std::vector<CStageFilter> down =
        factor > 1 ? stageFilters("modDownsampler") : std::vector<CStageFilter>();
    ASSERT_EQ(up.size(), static_cast<std::size_t>(state - 1));
    const std::vector<double> direct = upsampled(input, up);
    const std::vector<double> quadrature = upsampled(quadratureIn, up);
    std::int64_t upLatency = 0;
    for (const CStageFilter& stage : up) upLatency = 2 * upLatency + stage.latency();
    const double rate = kHostRate * factor;
    double before[2], after[2];
    for (std::size_t k = 0; k < 2; ++k) {
      before[k] = settings.emphasis[k] * settings.eq[k];
      after[k] = 1.0 / settings.emphasis[k];
    }
    reference::CShelfPair directShelves(before, rate), quadratureShelves(before, rate),
        emphasisOut(after, rate);
    const reference::CTriode triode(settings);
    reference::CHighPass1 dcFilter(reference::kDCFrequency, rate);
    const auto alignment = static_cast<std::size_t>(hilbertLatency * factor);
    std::vector<double> wet(direct.size());
    for (std::size_t n = 0; n < wet.size(); ++n) {
      const double a = n >= alignment ? direct[n - alignment] : 0.0;
      const double bent =
          triode.step(directShelves.step(a), -quadratureShelves.step(quadrature[n]));
      wet[n] = settings.outputGain * dcFilter.step(emphasisOut.step(bent));
    }
    const std::vector<double> expected =
        downsampled(wet, down, hilbertLatency * factor + upLatency);

    ASSERT_EQ(output.size(), expected.size());
    double peak = 0.0, worst = 0.0;
    std::size_t worstAt = 0;
    for (std::size_t n = 0; n < output.size(); ++n) {
      peak = std::max(peak, std::abs(expected[n]));
      if (std::abs(output[n] - expected[n]) > worst) {
        worst = std::abs(output[n] - expected[n]);
        worstAt = n;
      }
    }
    ASSERT_GT(peak, 0.1);
    EXPECT_LE(worst, 1e-9 * peak) << "at sample " << worstAt << ": " << output[worstAt]
                                  << " instead of " << expected[worstAt];
  }
}

}  // namespace
}  // namespace qln::test

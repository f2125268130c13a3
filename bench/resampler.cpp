// The oversampling round trip: the product's upsampler and downsampler back
// to back, built from its shared definitions through the started application
// as the effect's chain uses them, running host blocks of 512 samples at 2X,
// 4X and 8X, mono and stereo. Baselines from the same run: the same graph at
// 1X (no stages, a pass-through) and a plain copy of the block.
//
// Also the crossover of a polyphase branch's two forms: direct form against
// the transform (CDSPConvolver) for each response length and block latency
// a branch can get, printed as the longest response for which direct form
// is still the cheaper (what CDSPConvolverBranch::kDirectFormMaxTaps takes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioProcessGraph.h"
#include "Audio/CDSPConvolver.h"
#include "Audio/CDSPConvolverBranch.h"
#include "Core/CInstanceRoot.h"
#include "Core/CObject.h"
#include "support/CMedianReporter.h"
#include "support/EmberlineApp.h"
#include "support/GraphSetup.h"
#include "support/ResamplerDefinitions.h"

namespace {

using qln::test::check;
using qln::test::instantiateEmberlinePlugin;
using qln::test::makePreparedGraph;
using qln::test::pluginCollector;
using qln::test::roundTrip;
using qln::test::startEmberlineApplication;

constexpr std::int32_t kBlock = 512;
constexpr double kRate = 44100.0;
constexpr std::int32_t kMaxChannels = 2;
// Oversampling factors; "oversampling" reads "Auto;1X;2X;4X;8X" as 0..4.
constexpr std::int64_t kFactors[] = {1, 2, 4, 8};
// Each measurement runs this long; five of them per benchmark keep the
// whole program to a few seconds.
constexpr double kMinSeconds = 0.05;
// A sine in the pass band at half scale.
constexpr double kFrequency = 1000.0;
constexpr double kAmplitude = 0.5;

std::string oversamplingValue(std::int64_t factor) {
  return std::to_string(std::lround(std::log2(static_cast<double>(factor))) + 1);
}

// The application started as the module starts it, one plug-in instance,
// and a prepared round-trip graph per factor and channel count, made on
// first use and kept for the whole run.
class ResamplerWorld {
 public:
  ResamplerWorld() {
    // A folder of its own, so the user's application data is never read;
    // nothing here writes to it.
    check(
        startEmberlineApplication(std::filesystem::temp_directory_path() / "qln-bench-resampler"));
    check(instantiateEmberlinePlugin(root, plugin));
    collector = pluginCollector(*plugin);
    if (!collector) throw std::runtime_error("no parameter collector");
  }

  qln::CAudioProcessGraph& graph(std::int64_t factor, std::int32_t channels) {
    std::unique_ptr<qln::CAudioProcessGraph>& made = graphs[{factor, channels}];
    if (!made) made = build(factor, channels);
    return *made;
  }

 private:
  std::unique_ptr<qln::CAudioProcessGraph> build(std::int64_t factor, std::int32_t channels) {
    const std::string name = "benchTrip" + std::to_string(factor) + "x" + std::to_string(channels);
    qln::CObject* audio = qln::CObject::sharedRoot()->findObject("shared::audio");
    qln::CObject* definition = nullptr;
    check(audio->createChild(roundTrip(name, oversamplingValue(factor)), &definition));
    check(definition->initialize());
    return makePreparedGraph(*collector, *definition, "plugin." + name, kRate, kBlock, channels);
  }

  std::unique_ptr<qln::CInstanceRoot> root;
  qln::CObject* plugin = nullptr;
  qln::CAudioParamCollector* collector = nullptr;
  std::map<std::pair<std::int64_t, std::int32_t>, std::unique_ptr<qln::CAudioProcessGraph>> graphs;
};

ResamplerWorld& world() {
  static ResamplerWorld* built = new ResamplerWorld();
  return *built;
}

// One block of the sine per channel, and room for the output.
struct Block {
  explicit Block(std::int32_t channelCount)
      : input(static_cast<std::size_t>(channelCount), std::vector<double>(kBlock)),
        output(static_cast<std::size_t>(channelCount), std::vector<double>(kBlock)) {
    for (std::size_t n = 0; n < kBlock; ++n) {
      const double sample =
          kAmplitude * std::sin(2.0 * std::numbers::pi * kFrequency * double(n) / kRate);
      for (std::vector<double>& channel : input) channel[n] = sample;
    }
    for (std::size_t channel = 0; channel < input.size(); ++channel) {
      inputs[channel] = input[channel].data();
      outputs[channel] = output[channel].data();
    }
  }

  std::vector<std::vector<double>> input;
  std::vector<std::vector<double>> output;
  const double* inputs[kMaxChannels] = {};
  double* outputs[kMaxChannels] = {};
};

// Counts host samples per channel as items, and the time per host sample.
void countSamples(benchmark::State& state, std::int32_t channels) {
  const auto samples = static_cast<double>(state.iterations() * kBlock);
  state.SetItemsProcessed(state.iterations() * kBlock * channels);
  state.counters["per_host_sample"] =
      benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Args: factor, channels.
void BM_RoundTrip(benchmark::State& state) {
  const auto channels = static_cast<std::int32_t>(state.range(1));
  qln::CAudioProcessGraph& graph = world().graph(state.range(0), channels);
  Block block(channels);
  for (auto _ : state) {
    graph.process(block.inputs, block.outputs, kBlock);
    benchmark::DoNotOptimize(block.outputs[0]);
    benchmark::ClobberMemory();
  }
  countSamples(state, channels);
}

// Args: channels.
void BM_CopyBlock(benchmark::State& state) {
  const auto channels = static_cast<std::int32_t>(state.range(0));
  Block block(channels);
  for (auto _ : state) {
    for (std::int32_t channel = 0; channel < channels; ++channel) {
      std::copy(block.inputs[channel], block.inputs[channel] + kBlock, block.outputs[channel]);
    }
    benchmark::DoNotOptimize(block.outputs[0]);
    benchmark::ClobberMemory();
  }
  countSamples(state, channels);
}

// Branch lengths and block latencies (at the branch's rate) the crossover is sought among.
constexpr std::int64_t kBranchTaps[] = {8, 16, 24, 32, 48, 64, 96, 128};
constexpr std::int64_t kBranchLatencies[] = {16, 32, 64};
// Samples per call at the branch's rate: half a host block.
constexpr std::int32_t kBranchBlock = kBlock / 2;

std::vector<double> branchTaps(std::int64_t count) {
  std::vector<double> taps(static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < taps.size(); ++k) taps[k] = 1.0 / (1.0 + static_cast<double>(k));
  return taps;
}

void countBranchSamples(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kBranchBlock);
}

// Args: taps. Delay 0 holds a branch in direct form whatever its length.
void BM_BranchDirect(benchmark::State& state) {
  const std::vector<double> taps = branchTaps(state.range(0));
  const auto count = static_cast<std::int32_t>(taps.size());
  qln::CDSPConvolverBranch branch;
  if (branch.prepare(taps.data(), count, 1.0, 0, 0, count, kBranchBlock) || !branch.isDirect()) {
    state.SkipWithError("no direct form");
    return;
  }
  std::vector<double> signal(kBranchBlock, 0.25), out(kBranchBlock);
  for (auto _ : state) {
    branch.process(signal.data(), out.data(), kBranchBlock);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  countBranchSamples(state);
}

// Args: taps, block latency.
void BM_BranchTransform(benchmark::State& state) {
  const std::vector<double> taps = branchTaps(state.range(0));
  const auto count = static_cast<std::int32_t>(taps.size());
  qln::CDSPConvolver convolver;
  if (convolver.prepare(count, static_cast<std::int32_t>(state.range(1)), kBranchBlock) ||
      convolver.setResponse(taps.data(), count)) {
    state.SkipWithError("no transform");
    return;
  }
  std::vector<double> signal(kBranchBlock, 0.25), out(kBranchBlock);
  for (auto _ : state) {
    convolver.process(signal.data(), out.data(), kBranchBlock);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  countBranchSamples(state);
}

using qln::bench::kRepetitions;
BENCHMARK(BM_BranchDirect)
    ->ArgsProduct({std::vector<std::int64_t>(std::begin(kBranchTaps), std::end(kBranchTaps))})
    ->MinTime(kMinSeconds)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BranchTransform)
    ->ArgsProduct({std::vector<std::int64_t>(std::begin(kBranchTaps), std::end(kBranchTaps)),
                   std::vector<std::int64_t>(std::begin(kBranchLatencies),
                                             std::end(kBranchLatencies))})
    ->MinTime(kMinSeconds)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
// Real time throughout, the time the ratios are taken from.
BENCHMARK(BM_CopyBlock)
    ->Arg(1)
    ->Arg(kMaxChannels)
    ->MinTime(kMinSeconds)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RoundTrip)
    ->ArgsProduct({{kFactors[0], kFactors[1], kFactors[2], kFactors[3]}, {1, kMaxChannels}})
    ->MinTime(kMinSeconds)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// Prints each factor's cost per host sample and how it compares with the 1X
// graph, a block copy and the 2X round trip.
class RatioReporter : public qln::bench::CMedianReporter {
 protected:
  void printRatios() override {
    printCrossover();
    for (std::int32_t channels = 1; channels <= kMaxChannels; ++channels) {
      const char* layout = channels == 1 ? "mono" : "stereo";
      const auto copy = medianNanos(named("BM_CopyBlock/" + std::to_string(channels)));
      const auto plain = roundTripNanos(1, channels);
      const auto twice = roundTripNanos(2, channels);
      if (!copy || !plain || !twice) continue;
      std::printf(
          "resampler ratio: 1X %s (pass-through graph) %.2f ns per host sample, %.2fx a block "
          "copy\n",
          layout, *plain / kBlock, *plain / *copy);
      for (const std::int64_t factor : kFactors) {
        const auto cost = roundTripNanos(factor, channels);
        if (factor == 1 || !cost) continue;
        std::printf(
            "resampler ratio: %lldX %s round trip %.2f ns per host sample, %.1fx the 1X graph, "
            "%.1fx a block copy",
            static_cast<long long>(factor), layout, *cost / kBlock, *cost / *plain, *cost / *copy);
        if (factor > 2) std::printf(", %.2fx the 2X round trip", *cost / *twice);
        std::printf("\n");
      }
    }
  }

 private:
  void printCrossover() const {
    for (const std::int64_t latency : kBranchLatencies) {
      std::printf("branch crossover, block latency %lld:", static_cast<long long>(latency));
      std::int64_t longestDirect = 0;
      for (const std::int64_t taps : kBranchTaps) {
        const auto direct = medianNanos(named("BM_BranchDirect/" + std::to_string(taps)));
        const auto transform = medianNanos(
            named("BM_BranchTransform/" + std::to_string(taps) + "/" + std::to_string(latency)));
        if (!direct || !transform) continue;
        std::printf(" %lld taps %.2fx", static_cast<long long>(taps), *direct / *transform);
        if (*direct <= *transform) longestDirect = taps;
      }
      std::printf("; direct form cheaper up to %lld taps (now %d)\n",
                  static_cast<long long>(longestDirect),
                  qln::CDSPConvolverBranch::kDirectFormMaxTaps);
    }
  }
  // Benchmark names carry the minimum time and the real-time mark as the
  // library prints them.
  static std::string named(const std::string& base) {
    char minTime[32];
    std::snprintf(minTime, sizeof minTime, "/min_time:%0.3f", kMinSeconds);
    return base + minTime + "/real_time";
  }
  std::optional<double> roundTripNanos(std::int64_t factor, std::int32_t channels) const {
    return medianNanos(
        named("BM_RoundTrip/" + std::to_string(factor) + "/" + std::to_string(channels)));
  }
};

}  // namespace

int main(int argc, char** argv) {
  return qln::bench::runBenchmarks<RatioReporter>(argc, argv);
}

// The whole plug-in as a host runs it: a stereo 48 kHz signal through the
// wrapper with factory program 1 at each oversampling factor, reported as
// "times real time" (seconds of audio per second of processing), beside the
// cost of creating an instance; the baseline is the same instance bypassed
// at 1X, measured in the same run. Bypassed at 2X and 8X the processed path
// stops once the bypass crossfade has ended, so the bypassed cost is also
// given as a share of processing at the same factor. Also the host input
// conversion, which turns non-finite samples into silence, against a plain
// converting copy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioWrapper.h"
#include "support/CBenchWrapper.h"
#include "support/CMedianReporter.h"

namespace {

constexpr double kRate = 48000.0;
constexpr std::int32_t kBlock = 512;
constexpr std::int32_t kProgram = 1;

using qln::bench::CBenchWrapper;
using qln::bench::check;
using qln::bench::startApplication;

std::unique_ptr<CBenchWrapper> makeInstance(std::int64_t oversampling, bool bypassed) {
  return qln::bench::makeInstance(kRate, kProgram, oversampling, bypassed);
}

void runInstance(benchmark::State& state, CBenchWrapper& instance) {
  std::vector<float> left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock);
  for (std::int32_t n = 0; n < kBlock; ++n) {
    left[static_cast<std::size_t>(n)] = 0.5f * static_cast<float>(std::sin(0.03 * n));
    right[static_cast<std::size_t>(n)] = 0.5f * static_cast<float>(std::cos(0.021 * n));
  }
  const qln::CAudioWrapper::CHostChannel ins[] = {{left.data()}, {right.data()}};
  const qln::CAudioWrapper::CHostChannel outs[] = {{outLeft.data()}, {outRight.data()}};
  // Past the switches of the settings just made.
  for (int warm = 0; warm < 200; ++warm) instance.process(ins, outs, kBlock);
  for (auto _ : state) {
    instance.process(ins, outs, kBlock);
    benchmark::DoNotOptimize(outLeft.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

// Argument: the "oversampling" state, 1 ("1X") to 4 ("8X").
void BM_Plugin(benchmark::State& state) {
  const std::unique_ptr<CBenchWrapper> instance = makeInstance(state.range(0), false);
  runInstance(state, *instance);
}

// Argument: the "oversampling" state while bypassed.
void BM_PluginBypassed(benchmark::State& state) {
  const std::unique_ptr<CBenchWrapper> instance = makeInstance(state.range(0), true);
  runInstance(state, *instance);
}

// Host input conversion of one sub-block. Argument: the stride (1 for a
// buffer per channel, 2 for interleaved stereo).
std::vector<float> hostSamples(std::int64_t stride) {
  std::vector<float> samples(static_cast<std::size_t>(kBlock * stride));
  for (std::size_t n = 0; n < samples.size(); ++n) {
    samples[n] = 0.5f * static_cast<float>(std::sin(0.03 * static_cast<double>(n)));
  }
  return samples;
}

void BM_InputPlainCopy(benchmark::State& state) {
  const auto stride = static_cast<std::int32_t>(state.range(0));
  const std::vector<float> from = hostSamples(stride);
  std::vector<double> to(kBlock);
  for (auto _ : state) {
    benchmark::DoNotOptimize(from.data());
    for (std::int32_t n = 0; n < kBlock; ++n) {
      to[static_cast<std::size_t>(n)] =
          static_cast<double>(from[static_cast<std::size_t>(n * stride)]);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_InputConversion(benchmark::State& state) {
  const auto stride = static_cast<std::int32_t>(state.range(0));
  const std::vector<float> from = hostSamples(stride);
  std::vector<double> to(kBlock);
  for (auto _ : state) {
    benchmark::DoNotOptimize(from.data());
    qln::CAudioWrapper::readHostSamples(from.data(), stride, to.data(), kBlock);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_InstanceCreation(benchmark::State& state) {
  startApplication();
  for (auto _ : state) {
    CBenchWrapper instance;
    check(instance.init());
    benchmark::DoNotOptimize(&instance);
  }
}

using qln::bench::kRepetitions;
BENCHMARK(BM_PluginBypassed)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Plugin)->DenseRange(1, 4)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_InstanceCreation)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_InputPlainCopy)->Arg(1)->Arg(2)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_InputConversion)
    ->Arg(1)
    ->Arg(2)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

class RealTimeReporter : public qln::bench::CMedianReporter {
 protected:
  void printRatios() override {
    const auto bypassed = medianRate("BM_PluginBypassed/1");
    const char* const factors[] = {"1X", "2X", "4X", "8X"};
    for (int state = 1; state <= 4; ++state) {
      const auto rate = medianRate("BM_Plugin/" + std::to_string(state));
      if (!rate) continue;
      std::printf("plug-in at %s: %.1f times real time (stereo %.0f Hz)", factors[state - 1],
                  *rate / kRate, kRate);
      if (bypassed) std::printf(", %.2fx the cost of the bypassed instance", *bypassed / *rate);
      std::printf("\n");
    }
    for (const int state : {2, 4}) {
      const auto processing = medianRate("BM_Plugin/" + std::to_string(state));
      const auto idle = medianRate("BM_PluginBypassed/" + std::to_string(state));
      if (!processing || !idle) continue;
      std::printf(
          "bypassed at %s: %.1f%% of the cost of processing at %s (goal at 2X: at most 10%%)\n",
          factors[state - 1], 100.0 * *processing / *idle, factors[state - 1]);
    }
    if (const auto creation = medianNanos("BM_InstanceCreation")) {
      std::printf("instance creation: %.2f ms\n", *creation / 1e6);
    }
    for (const char* stride : {"1", "2"}) {
      const auto copy = medianNanos(std::string("BM_InputPlainCopy/") + stride);
      const auto conversion = medianNanos(std::string("BM_InputConversion/") + stride);
      if (!copy || !conversion) continue;
      std::printf(
          "input conversion, stride %s: %.2fx the cost of a plain copy (%.0f ns per %d samples)",
          stride, *conversion / *copy, *conversion, kBlock);
      // Two channels per stereo block, against the whole block at 1X.
      if (const auto block = medianNanos("BM_Plugin/1")) {
        std::printf(", %.2f%% of a stereo block at 1X", 200.0 * *conversion / *block);
      }
      std::printf("\n");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  return qln::bench::runBenchmarks<RealTimeReporter>(argc, argv);
}

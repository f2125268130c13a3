// The sample-wise kernels against a scalar loop the compiler may not
// vectorise, and the delay line's cost per sample, steady and while it
// crossfades, beside a plain copy of the same buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Audio/CDSPKernels.h"
#include "Audio/CDSPModDelay.h"
#include "support/CMedianReporter.h"

// Keeps a baseline loop scalar whatever the optimisation level.
#if defined(__clang__)
#define QLN_SCALAR_FUNCTION __attribute__((noinline))
#define QLN_SCALAR_LOOP _Pragma("clang loop vectorize(disable) interleave(disable)")
#elif defined(__GNUC__)
#define QLN_SCALAR_FUNCTION __attribute__((noinline, optimize("no-tree-vectorize")))
#define QLN_SCALAR_LOOP
#elif defined(_MSC_VER)
#define QLN_SCALAR_FUNCTION __declspec(noinline)
#define QLN_SCALAR_LOOP __pragma(loop(no_vector))
#endif

namespace {

using qln::CDSPKernels;
using qln::CDSPModDelay;

// The longest sub-block the wrapper hands to the process graph.
constexpr std::int32_t kBlock = 512;
constexpr double kScale = 0.75;
constexpr double kOffset = 0.125;
constexpr double kSampleRate = 48000.0;
constexpr std::int32_t kMaxDelay = 6000;
// Two amounts set in turn, so that the line is always crossfading.
constexpr std::int32_t kShortDelay = 1000;
constexpr std::int32_t kLongDelay = 3000;

QLN_SCALAR_FUNCTION void scaleOffsetScalar(const double* x, double* y, double a, double b,
                                           std::int32_t n) {
  QLN_SCALAR_LOOP
  for (std::int32_t i = 0; i < n; ++i) y[i] = a * x[i] + b;
}

QLN_SCALAR_FUNCTION void accumulateScalar(const double* x, double* y, std::int32_t n) {
  QLN_SCALAR_LOOP
  for (std::int32_t i = 0; i < n; ++i) y[i] += x[i];
}

std::vector<double> signal() {
  std::vector<double> values(kBlock);
  for (std::int32_t i = 0; i < kBlock; ++i) values[i] = 1.0 / (i + 1);
  return values;
}

template <class TKernel>
void runKernel(benchmark::State& state, TKernel kernel) {
  const std::vector<double> x = signal();
  std::vector<double> y = signal();
  for (auto _ : state) {
    kernel(x.data(), y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_ScaleOffset(benchmark::State& state) {
  runKernel(state, [](const double* x, double* y) {
    CDSPKernels::scaleOffset(x, y, kScale, kOffset, kBlock);
  });
}

void BM_ScaleOffsetScalar(benchmark::State& state) {
  runKernel(state,
            [](const double* x, double* y) { scaleOffsetScalar(x, y, kScale, kOffset, kBlock); });
}

// y grows by x each run, linearly: no overflow and no denormals however long.
void BM_Accumulate(benchmark::State& state) {
  runKernel(state, [](const double* x, double* y) { CDSPKernels::accumulate(x, y, kBlock); });
}

void BM_AccumulateScalar(benchmark::State& state) {
  runKernel(state, [](const double* x, double* y) { accumulateScalar(x, y, kBlock); });
}

void BM_Copy(benchmark::State& state) {
  runKernel(state, [](const double* x, double* y) { std::copy_n(x, kBlock, y); });
}

void BM_DelaySteady(benchmark::State& state) {
  CDSPModDelay delay;
  delay.prepare(kSampleRate, kMaxDelay);
  delay.setDelay(kShortDelay);
  runKernel(state, [&delay](const double* x, double* y) { delay.process(x, y, kBlock); });
}

void BM_DelayCrossfading(benchmark::State& state) {
  CDSPModDelay delay;
  delay.prepare(kSampleRate, kMaxDelay);
  runKernel(state, [&delay](const double* x, double* y) {
    delay.setDelay(delay.delay() == kShortDelay ? kLongDelay : kShortDelay);
    delay.process(x, y, kBlock);
  });
}

using qln::bench::kRepetitions;
BENCHMARK(BM_ScaleOffsetScalar)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScaleOffset)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_AccumulateScalar)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Accumulate)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Copy)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_DelaySteady)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_DelayCrossfading)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

constexpr double kNanosPerSecond = 1e9;

// Prints each kernel's time per sample as a multiple of its scalar loop's,
// and the delay line's beside a plain copy.
class RatioReporter : public qln::bench::CMedianReporter {
 protected:
  void printRatios() override {
    std::printf("dsp: kernel variant in use: %s\n", CDSPKernels::variants().back().name);
    printRatio("scaleOffset", "BM_ScaleOffset", "a scalar loop", "BM_ScaleOffsetScalar");
    printRatio("accumulate", "BM_Accumulate", "a scalar loop", "BM_AccumulateScalar");
    printRatio("delay, steady", "BM_DelaySteady", "a plain copy", "BM_Copy");
    printRatio("delay, crossfading", "BM_DelayCrossfading", "a plain copy", "BM_Copy");
  }

 private:
  void printRatio(const char* what, const char* measured, const char* baseline, const char* base) {
    const auto rate = medianRate(measured);
    const auto reference = medianRate(base);
    if (!rate || !reference) return;
    const double cost = kNanosPerSecond / *rate;
    const double baseCost = kNanosPerSecond / *reference;
    std::printf("dsp ratio: %s takes %.2fx the time of %s (%.3f ns vs %.3f ns per sample)\n", what,
                cost / baseCost, baseline, cost, baseCost);
  }
};

}  // namespace

int main(int argc, char** argv) {
  return qln::bench::runBenchmarks<RatioReporter>(argc, argv);
}

// The triode kernel per sample: each build of CModKorenKernel beside a plain
// scalar loop of the same formulas on the C library's exp and log, over a
// sub-block of 512 samples of a full-scale quadrature pair at the fallback
// tube constants.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>
#include <vector>

#include "Audio/Processes/CModKorenKernel.h"
#include "support/CMedianReporter.h"

namespace {

using qln::CModKorenCoefficients;
using qln::CModKorenKernel;

// The largest sub-block the wrapper hands down.
constexpr int kBlock = 512;
constexpr int kCycles = 7;

struct CSignal {
  CSignal() {
    for (int i = 0; i < kBlock; ++i) {
      const double phase = 2.0 * std::numbers::pi * kCycles * i / kBlock;
      signal[i] = std::sin(phase);
      shifted[i] = -std::cos(phase);
    }
  }
  std::vector<double> signal = std::vector<double>(kBlock);
  std::vector<double> shifted = std::vector<double>(kBlock);
  std::vector<double> out = std::vector<double>(kBlock);
};

// The formulas as written, one sample at a time.
void plainLoop(const CModKorenCoefficients& c, const double* port0, const double* port1,
               double* out, int n) {
  for (int i = 0; i < n; ++i) {
    const double a = port0[i];
    const double b = port1[i];
    double r = std::sqrt(a * a + b * b) + 1e-20;
    if (c.levelDependent) r = std::max(1.0, r);
    const double vp = c.vBias + a * c.voltageAmplitude / r;
    const double ip = c.midCurrent + b * c.currentAmplitude / r;
    const double e = std::exp(std::log(ip * c.kG1) * c.inverseX);
    const double z = std::log(std::exp(c.kP * e / vp) - 1.0);
    const double g = (z * c.inverseKP - c.inverseMu) * std::sqrt(vp * vp + c.kVB);
    out[i] = r * c.outputScale * (g - c.quiescentGrid);
  }
}

void BM_PlainLibmLoop(benchmark::State& state) {
  CSignal data;
  const CModKorenCoefficients coefficients;
  for (auto _ : state) {
    plainLoop(coefficients, data.signal.data(), data.shifted.data(), data.out.data(), kBlock);
    benchmark::DoNotOptimize(data.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void runBuild(benchmark::State& state, CModKorenKernel::CBuild build) {
  if (!CModKorenKernel::runsHere(build)) {
    state.SkipWithError("build does not run on this processor");
    return;
  }
  CSignal data;
  const CModKorenCoefficients coefficients;
  const CModKorenKernel kernel(build);
  for (auto _ : state) {
    kernel.process(coefficients, data.signal.data(), data.shifted.data(), data.out.data(), kBlock);
    benchmark::DoNotOptimize(data.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_Baseline(benchmark::State& state) {
  runBuild(state, CModKorenKernel::CBuild::kBaseline);
}

void BM_Avx2Fma(benchmark::State& state) {
  runBuild(state, CModKorenKernel::CBuild::kAvx2Fma);
}

void BM_Avx512(benchmark::State& state) {
  runBuild(state, CModKorenKernel::CBuild::kAvx512);
}

using qln::bench::kRepetitions;
BENCHMARK(BM_PlainLibmLoop)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Baseline)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Avx2Fma)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Avx512)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Prints ns per sample of each build and how many times faster than the plain
// loop it runs.
class RatioReporter : public qln::bench::CMedianReporter {
 protected:
  void printRatios() override {
    const auto plain = medianNanos("BM_PlainLibmLoop");
    if (!plain) return;
    for (const auto& [label, name] :
         {std::pair{"baseline", "BM_Baseline"}, std::pair{"AVX2+FMA", "BM_Avx2Fma"},
          std::pair{"AVX-512", "BM_Avx512"}}) {
      const auto cost = medianNanos(name);
      if (!cost) continue;
      std::printf(
          "koren ratio: %s build %.2f ns/sample, %.2fx faster than the libm loop (%.2f "
          "ns/sample)\n",
          label, *cost / kBlock, *plain / *cost, *plain / kBlock);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  return qln::bench::runBenchmarks<RatioReporter>(argc, argv);
}

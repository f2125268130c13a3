// The IIR section kernel against a plain direct-form-I loop over the same
// two general sections (a peaking filter and a low shelf, as an equaliser
// band pair runs them), in nanoseconds per sample over a 512-sample block.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Audio/Filters/CAudioFilterSection.h"
#include "Audio/Filters/CAudioFilterSectionList.h"
#include "Audio/Filters/CDSPFilterIIR.h"
#include "support/CMedianReporter.h"

namespace {

using qln::CAudioFilterSection;
using qln::CAudioFilterSectionList;
using qln::CDSPFilterIIR;

// The longest sub-block the wrapper hands to the process graph.
constexpr std::int32_t kBlock = 512;
constexpr int kSections = 2;

// RBJ peaking at 1 kHz (1 octave) and low shelf at 143 Hz (3.1 octaves),
// both +6 dB, at 48 kHz.
const CAudioFilterSection kCascade[kSections] = {
    {1.0653797219805579, -1.9828897227476208, 0.93462027801944214, 1.0327674819947559,
     -1.9828897227476208, 0.96723251800524401, CAudioFilterSection::kGeneral},
    {2.9064645926194106, -5.6489561608685532, 2.7438897597296696, 2.8825499010300839,
     -5.6493048787487137, 2.7674557334388363, CAudioFilterSection::kGeneral},
};

// The baseline: each sample through every section in turn,
// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, state kept in arrays.
class CPlainDirectFormI {
 public:
  CPlainDirectFormI() {
    for (int i = 0; i < kSections; ++i) {
      const CAudioFilterSection& s = kCascade[i];
      coeffs[i] = {s.b0 / s.a0, s.b1 / s.a0, s.b2 / s.a0, s.a1 / s.a0, s.a2 / s.a0};
    }
  }

  void process(double* buffer, std::int32_t count) {
    for (std::int32_t n = 0; n < count; ++n) {
      double x = buffer[n];
      for (int i = 0; i < kSections; ++i) {
        const std::array<double, 5>& c = coeffs[i];
        std::array<double, 4>& h = history[i];
        const double y = c[0] * x + c[1] * h[0] + c[2] * h[1] - c[3] * h[2] - c[4] * h[3];
        h = {x, h[0], y, h[2]};
        x = y;
      }
      buffer[n] = x;
    }
  }

 private:
  std::array<std::array<double, 5>, kSections> coeffs{};
  std::array<std::array<double, 4>, kSections> history{};
};

std::vector<double> signal() {
  std::vector<double> values(kBlock);
  for (std::int32_t i = 0; i < kBlock; ++i) values[i] = (i % 7 - 3) / 3.0;
  return values;
}

template <class TProcess>
void runFilter(benchmark::State& state, TProcess process) {
  const std::vector<double> input = signal();
  std::vector<double> buffer(kBlock);
  for (auto _ : state) {
    buffer = input;
    process(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_Kernel(benchmark::State& state) {
  CAudioFilterSectionList sections;
  for (const CAudioFilterSection& section : kCascade) sections.add(section);
  CDSPFilterIIR filter;
  filter.setSections(sections);
  runFilter(state, [&](double* buffer) { filter.process(buffer, buffer, kBlock); });
}

void BM_PlainDirectFormI(benchmark::State& state) {
  CPlainDirectFormI filter;
  runFilter(state, [&](double* buffer) { filter.process(buffer, kBlock); });
}

using qln::bench::kRepetitions;
BENCHMARK(BM_PlainDirectFormI)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Kernel)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

class RatioReporter : public qln::bench::CMedianReporter {
 protected:
  void printRatios() override {
    const auto kernel = medianNanos("BM_Kernel");
    const auto plain = medianNanos("BM_PlainDirectFormI");
    if (!kernel || !plain) return;
    std::printf(
        "filters ratio: two biquads take %.2f ns per sample in the kernel, %.2fx the %.2f ns of "
        "a plain direct-form-I loop\n",
        *kernel / kBlock, *kernel / *plain, *plain / kBlock);
  }
};

}  // namespace

int main(int argc, char** argv) {
  return qln::bench::runBenchmarks<RatioReporter>(argc, argv);
}

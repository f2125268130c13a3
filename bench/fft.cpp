// Our transform and partitioned convolution beside FFTW (linked to this
// program only): complex and real-input forward transforms of the same
// sizes, and one channel convolving a 2207-tap response (the Hilbert filter
// at 44.1 kHz) with a block latency of 128 samples, the FFTW version running
// the same partitioned overlap-save scheme on its r2c/c2r plans.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Audio/CDSPConvolver.h"
#include "Audio/CDSPFFT.h"
#include "support/CMedianReporter.h"

namespace {

using qln::CDSPConvolver;
using qln::CDSPFFT;

// Each size becomes one argument of the four transform benchmarks through sizes(), and printRatios
// rebuilds the same "/256", "/1024" and "/4096" suffixes to find their results.
constexpr std::int32_t kSizes[] = {256, 1024, 4096};
// With kBlockLatency at 128 these taps split into 18 partitions: 17 full ones cover 2176 taps and
// the last holds the remaining 31.
constexpr std::int32_t kTaps = 2207;
constexpr std::int32_t kBlockLatency = 128;
// The longest sub-block the wrapper hands to the process graph.
constexpr std::int32_t kHostBlock = 512;

// The fixed seed makes every call with the same count return the same values, so our benchmarks
// and FFTW's get identical inputs and identical taps.
std::vector<double> noise(std::size_t count) {
  std::mt19937_64 generator(1);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> values(count);
  for (double& value : values) value = uniform(generator);
  return values;
}

// prepare returns a value that is true on failure; skipping before the loop means the timed loop
// is never entered.
void BM_OurComplex(benchmark::State& state) {
  const auto size = static_cast<std::int32_t>(state.range(0));
  CDSPFFT fft;
  if (fft.prepare(size)) state.SkipWithError("prepare failed");
  // One buffer of 2 size values: the first size go to re and the next size go to im.
  const std::vector<double> values = noise(2 * static_cast<std::size_t>(size));
  std::vector<double> re(values.size() / 2), im(values.size() / 2);
  for (auto _ : state) {
    // Fresh input each run, as FFTW's gets: the unscaled pair would
    // otherwise grow the values to infinity.
    std::copy_n(values.begin(), size, re.begin());
    std::copy_n(values.begin() + size, size, im.begin());
    fft.forward(re.data(), im.data());
    fft.inverse(re.data(), im.data());
    benchmark::ClobberMemory();
  }
  // Items are counted as points, so the reported rate is points per second for one forward plus
  // one inverse.
  state.SetItemsProcessed(state.iterations() * size);
}

// FFTW_MEASURE times candidate algorithms while planning and overwrites the array, so the plans
// are made before any input is copied in, all outside the timed loop.
void BM_FftwComplex(benchmark::State& state) {
  const auto size = static_cast<std::int32_t>(state.range(0));
  auto* data = fftw_alloc_complex(static_cast<std::size_t>(size));
  const fftw_plan forward = fftw_plan_dft_1d(size, data, data, FFTW_FORWARD, FFTW_MEASURE);
  const fftw_plan inverse = fftw_plan_dft_1d(size, data, data, FFTW_BACKWARD, FFTW_MEASURE);
  const std::vector<double> values = noise(2 * static_cast<std::size_t>(size));
  for (auto _ : state) {
    // fftw_complex is a pair of doubles, so the 2 size noise values fill it as interleaved real
    // and imaginary parts.
    std::copy(values.begin(), values.end(), &data[0][0]);
    fftw_execute(forward);
    fftw_execute(inverse);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * size);
  fftw_destroy_plan(forward);
  fftw_destroy_plan(inverse);
  fftw_free(data);
}

// size real samples produce size / 2 values each in re and im.
void BM_OurReal(benchmark::State& state) {
  const auto size = static_cast<std::int32_t>(state.range(0));
  CDSPFFT fft;
  if (fft.prepare(size)) state.SkipWithError("prepare failed");
  const std::vector<double> values = noise(static_cast<std::size_t>(size));
  std::vector<double> samples(values.size());
  std::vector<double> re(samples.size() / 2), im(samples.size() / 2);
  for (auto _ : state) {
    // inverseReal writes back into samples, so each run copies in fresh input first.
    std::copy(values.begin(), values.end(), samples.begin());
    fft.forwardReal(samples.data(), re.data(), im.data());
    fft.inverseReal(re.data(), im.data(), samples.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * size);
}

// The r2c output holds size / 2 + 1 bins; for 256 samples that is 129.
void BM_FftwReal(benchmark::State& state) {
  const auto size = static_cast<std::int32_t>(state.range(0));
  double* samples = fftw_alloc_real(static_cast<std::size_t>(size));
  auto* spectrum = fftw_alloc_complex(static_cast<std::size_t>(size / 2 + 1));
  const fftw_plan forward = fftw_plan_dft_r2c_1d(size, samples, spectrum, FFTW_MEASURE);
  const fftw_plan inverse = fftw_plan_dft_c2r_1d(size, spectrum, samples, FFTW_MEASURE);
  const std::vector<double> values = noise(static_cast<std::size_t>(size));
  for (auto _ : state) {
    std::copy(values.begin(), values.end(), samples);
    fftw_execute(forward);
    fftw_execute(inverse);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * size);
  fftw_destroy_plan(forward);
  fftw_destroy_plan(inverse);
  fftw_free(samples);
  fftw_free(spectrum);
}

// The convolver's scheme on FFTW plans: blocks of B, transforms of 2 B,
// one spectrum per B taps, output B samples late.
class CFftwConvolver {
 public:
  // Splits the taps into partitions of block taps, zero-pads each to size = 2 block and keeps its
  // spectrum. Each spectrum is divided by size because FFTW's inverse is unnormalised, so products
  // come back at true scale. For 2207 taps and block 128: size 256, bins 129, partitions 18, and
  // 18 × 129 complex values in both history and response.
  CFftwConvolver(const std::vector<double>& taps, std::int32_t blockLatency)
      : block(blockLatency),
        size(2 * blockLatency),
        bins(blockLatency + 1),
        partitions((static_cast<std::int32_t>(taps.size()) + blockLatency - 1) / blockLatency),
        window(static_cast<std::size_t>(size)),
        pending(static_cast<std::size_t>(block)),
        history(static_cast<std::size_t>(partitions * bins)),
        response(history.size()),
        sum(static_cast<std::size_t>(bins)) {
    samples = fftw_alloc_real(static_cast<std::size_t>(size));
    spectrum = fftw_alloc_complex(static_cast<std::size_t>(bins));
    forward = fftw_plan_dft_r2c_1d(size, samples, spectrum, FFTW_MEASURE);
    inverse = fftw_plan_dft_c2r_1d(size, spectrum, samples, FFTW_MEASURE);
    for (std::int32_t part = 0; part < partitions; ++part) {
      // Needed every time: planning overwrote samples, and the last partition leaves most of the
      // window as zero padding.
      std::fill_n(samples, size, 0.0);
      const std::int32_t first = part * block;
      // For the last partition first is 17 × 128 = 2176, so taken = min(128, 31) = 31.
      const std::int32_t taken = std::min(block, static_cast<std::int32_t>(taps.size()) - first);
      std::copy_n(taps.begin() + first, taken, samples);
      fftw_execute(forward);
      for (std::int32_t k = 0; k < bins; ++k)
        response[static_cast<std::size_t>(part * bins + k)] =
            std::complex<double>(spectrum[k][0], spectrum[k][1]) / static_cast<double>(size);
    }
  }
  ~CFftwConvolver() {
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftw_free(samples);
    fftw_free(spectrum);
  }
  // The object owns raw FFTW buffers and plans that its destructor frees, so a copy would free
  // them twice.
  CFftwConvolver(const CFftwConvolver&) = delete;
  CFftwConvolver& operator=(const CFftwConvolver&) = delete;

  // Takes any n. Each chunk is stopped at the end of the current block: input goes into the
  // window's second half at block + filled, and output comes from pending at the same offset.
  // Output therefore trails input by block samples, with zeros before the first block completes.
  // For n = 512 and block 128 that is four chunks and four runBlock calls.
  void process(const double* in, double* out, std::int32_t n) {
    for (std::int32_t done = 0; done < n;) {
      const std::int32_t chunk = std::min(n - done, block - filled);
      std::copy_n(in + done, chunk, window.begin() + block + filled);
      std::copy_n(pending.begin() + filled, chunk, out + done);
      filled += chunk;
      done += chunk;
      if (filled == block) {
        runBlock();
        filled = 0;
      }
    }
  }

 private:
  // Overlap-save. The window holds the previous block followed by the current one. Its spectrum
  // goes into a ring slot, and each partition's response multiplies the spectrum that many blocks
  // old. Only the last block samples of the inverse are kept; the first half is circular
  // wrap-around.
  void runBlock() {
    // Steps backwards through the ring, 0 to partitions - 1 and then down. Walking forward from
    // newest therefore reaches older spectra, pairing partition p with the block p steps back.
    newest = (newest == 0 ? partitions : newest) - 1;
    std::copy(window.begin(), window.end(), samples);
    fftw_execute(forward);
    std::complex<double>* slotData = history.data() + newest * bins;
    for (std::int32_t k = 0; k < bins; ++k) slotData[k] = {spectrum[k][0], spectrum[k][1]};
    // The current block becomes the next window's first half; this must come after the window was
    // copied into samples.
    std::copy(window.begin() + block, window.end(), window.begin());
    std::fill(sum.begin(), sum.end(), 0.0);
    std::int32_t slot = newest;
    for (std::int32_t part = 0; part < partitions; ++part) {
      const std::complex<double>* x = history.data() + slot * bins;
      const std::complex<double>* h = response.data() + part * bins;
      // Written out: std::complex's operator* takes a slow path for
      // infinities that the compiler cannot vectorise.
      for (std::int32_t k = 0; k < bins; ++k) {
        const double xr = x[k].real(), xi = x[k].imag(), hr = h[k].real(), hi = h[k].imag();
        sum[static_cast<std::size_t>(k)] +=
            std::complex<double>(xr * hr - xi * hi, xr * hi + xi * hr);
      }
      // Wraps from the last slot to slot 0, so all partitions slots are visited exactly once.
      slot = slot + 1 == partitions ? 0 : slot + 1;
    }
    for (std::int32_t k = 0; k < bins; ++k) {
      spectrum[k][0] = sum[static_cast<std::size_t>(k)].real();
      spectrum[k][1] = sum[static_cast<std::size_t>(k)].imag();
    }
    fftw_execute(inverse);
    std::copy_n(samples + block, block, pending.begin());
  }

  // Declaration order matters: the initializers use size, block, partitions, bins and
  // history.size(), so these fields must stay declared before the vectors built from them.
  std::int32_t block, size, bins, partitions;
  // filled counts samples of the current block buffered between calls, from 0 to block - 1; newest
  // is the ring slot of the latest input spectrum.
  std::int32_t filled = 0, newest = 0;
  std::vector<double> window, pending;
  std::vector<std::complex<double>> history, response, sum;
  double* samples = nullptr;
  fftw_complex* spectrum = nullptr;
  fftw_plan forward = nullptr;
  fftw_plan inverse = nullptr;
};

// The same noise block goes in each run while the convolver keeps its state across runs. Timing is
// therefore steady-state, and items are counted in host samples.
template <class TConvolver>
void runConvolver(benchmark::State& state, TConvolver& convolver) {
  const std::vector<double> x = noise(kHostBlock);
  std::vector<double> y(x.size());
  for (auto _ : state) {
    convolver.process(x.data(), y.data(), kHostBlock);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kHostBlock);
}

// Argument: the transform variant, 0 the portable one, -1 the fastest here.
void BM_OurConvolver(benchmark::State& state) {
  // These are the same taps the FFTW version gets, because noise is seeded identically.
  const std::vector<double> taps = noise(kTaps);
  CDSPConvolver convolver;
  // -1 or 0, as registered below; a failure of prepare or setResponse skips the run.
  const auto variant = static_cast<std::int32_t>(state.range(0));
  if (convolver.prepare(kTaps, kBlockLatency, kHostBlock, variant) ||
      convolver.setResponse(taps.data(), kTaps))
    state.SkipWithError("prepare failed");
  runConvolver(state, convolver);
}

void BM_FftwConvolver(benchmark::State& state) {
  // Construction, including FFTW's measured planning, happens before the timed loop.
  CFftwConvolver convolver(noise(kTaps), kBlockLatency);
  runConvolver(state, convolver);
}

using qln::bench::kRepetitions;
// Registers sizes 256, 1024 and 4096, which produce result names such as "BM_OurReal/1024".
void sizes(benchmark::internal::Benchmark* benchmark) {
  for (std::int32_t size : kSizes) benchmark->Arg(size);
  benchmark->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_OurComplex)->Apply(sizes);
BENCHMARK(BM_FftwComplex)->Apply(sizes);
BENCHMARK(BM_OurReal)->Apply(sizes);
BENCHMARK(BM_FftwReal)->Apply(sizes);
// These produce the names "BM_OurConvolver/-1" and "BM_OurConvolver/0" that printRatios looks up.
BENCHMARK(BM_OurConvolver)->Arg(-1)->Arg(0)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_FftwConvolver)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Prints each of our timings as a multiple of FFTW's (below 1: ours is
// faster). Each transform run copies in fresh input (the same copy for both).
class RatioReporter : public qln::bench::CMedianReporter {
 protected:
  // The transform is prepared at its minimum size only to read the variant name; nothing is
  // printed if prepare fails.
  void printRatios() override {
    CDSPFFT fft;
    if (!fft.prepare(CDSPFFT::kMinSize))
      std::printf("fft: variant in use: %s\n", fft.variantName());
    for (std::int32_t size : kSizes) {
      // Built with snprintf: GCC 12 warns falsely on "/" + std::to_string().
      char arg[16];
      std::snprintf(arg, sizeof arg, "/%d", size);
      printRatio("complex forward + inverse", arg, "BM_OurComplex", "BM_FftwComplex");
      printRatio("real forward + inverse", arg, "BM_OurReal", "BM_FftwReal");
    }
    // An empty arg leaves the registered names as they are.
    printRatio("convolver, 2207 taps, block latency 128", "", "BM_OurConvolver/-1",
               "BM_FftwConvolver");
    printRatio("convolver, portable variant", "", "BM_OurConvolver/0", "BM_FftwConvolver");
  }

 private:
  void printRatio(const char* what, const char* arg, const char* ours, const char* theirs) {
    const auto ourTime = medianNanos(std::string(ours) + arg);
    const auto theirTime = medianNanos(std::string(theirs) + arg);
    // If either median is missing, for example because a run was filtered out, the line is left
    // out.
    if (!ourTime || !theirTime) return;
    std::printf("fft ratio: %s%s takes %.2fx FFTW's time (%.0f ns vs %.0f ns)\n", what, arg,
                *ourTime / *theirTime, *ourTime, *theirTime);
  }
};

}  // namespace

int main(int argc, char** argv) {
  return qln::bench::runBenchmarks<RatioReporter>(argc, argv);
}

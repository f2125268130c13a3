#include "Audio/CDSPConvolver.h"

#include <algorithm>
#include <cassert>

#if defined(__GNUC__) && defined(__x86_64__)
#define QLN_CONVOLVER_AVX2 1
#define QLN_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
#elif defined(_MSC_VER) && defined(_M_X64)
#define QLN_CONVOLVER_AVX2 1
#define QLN_TARGET_AVX2_FMA
#endif

#ifdef QLN_CONVOLVER_AVX2
#include <immintrin.h>
#endif

namespace qln {

namespace {

// The history slot holding the input block `part` blocks before the newest.
std::int32_t slotOf(std::int32_t newest, std::int32_t part, std::int32_t partitions) noexcept {
  const std::int32_t slot = newest + part;
  return slot < partitions ? slot : slot - partitions;
}

void spectrumSumPlain(const CDSPConvolverSpectra& spectra, std::int32_t first, std::int32_t end,
                      double* sr, double* si) noexcept {
  std::fill(sr + first, sr + end, 0.0);
  std::fill(si + first, si + end, 0.0);
  for (std::int32_t part = 0; part < spectra.partitions; ++part) {
    const auto x = static_cast<std::size_t>(slotOf(spectra.newest, part, spectra.partitions)) *
                   static_cast<std::size_t>(spectra.bins);
    const auto h = static_cast<std::size_t>(part) * static_cast<std::size_t>(spectra.bins);
    const double* xr = spectra.historyRe + x;
    const double* xi = spectra.historyIm + x;
    const double* hr = spectra.responseRe + h;
    const double* hi = spectra.responseIm + h;
    for (std::int32_t k = first; k < end; ++k) {
      sr[k] += xr[k] * hr[k] - xi[k] * hi[k];
      si[k] += xr[k] * hi[k] + xi[k] * hr[k];
    }
  }
}

void sumSpectraPlain(const CDSPConvolverSpectra& spectra, double* sr, double* si) noexcept {
  spectrumSumPlain(spectra, 0, spectra.bins, sr, si);
}

#ifdef QLN_CONVOLVER_AVX2

// Doubles in one 256-bit register.
constexpr std::int32_t kLanes = 4;
// Registers of bins summed at once. Each bin's sum is a chain of dependent
// fused multiply-adds, two per partition; four registers each of real and
// imaginary sums keep enough chains in flight to cover the latency of an FMA
// (four cycles, two issued per cycle), and still leave registers for the
// operands.
constexpr std::int32_t kWideGroups = 4;

// Sums `Groups` registers of bins from k on. The partitions run innermost, so
// that each sum is loaded and stored once per block rather than once per
// partition; every bin adds its products in the same order as the plain loop.
template <std::int32_t Groups>
QLN_TARGET_AVX2_FMA inline void sumChunkAvx2(const CDSPConvolverSpectra& spectra, std::int32_t k,
                                             double* sr, double* si) noexcept {
  const auto bins = static_cast<std::size_t>(spectra.bins);
  __m256d accR[Groups];
  __m256d accI[Groups];
  for (std::int32_t g = 0; g < Groups; ++g) accR[g] = accI[g] = _mm256_setzero_pd();
  for (std::int32_t part = 0; part < spectra.partitions; ++part) {
    const std::size_t x =
        static_cast<std::size_t>(slotOf(spectra.newest, part, spectra.partitions)) * bins +
        static_cast<std::size_t>(k);
    const std::size_t h = static_cast<std::size_t>(part) * bins + static_cast<std::size_t>(k);
    for (std::int32_t g = 0; g < Groups; ++g) {
      const std::size_t lane = static_cast<std::size_t>(g * kLanes);
      const __m256d ar = _mm256_loadu_pd(spectra.historyRe + x + lane);
      const __m256d ai = _mm256_loadu_pd(spectra.historyIm + x + lane);
      const __m256d br = _mm256_loadu_pd(spectra.responseRe + h + lane);
      const __m256d bi = _mm256_loadu_pd(spectra.responseIm + h + lane);
      accR[g] = _mm256_fnmadd_pd(ai, bi, _mm256_fmadd_pd(ar, br, accR[g]));
      accI[g] = _mm256_fmadd_pd(ai, br, _mm256_fmadd_pd(ar, bi, accI[g]));
    }
  }
  for (std::int32_t g = 0; g < Groups; ++g) {
    _mm256_storeu_pd(sr + k + g * kLanes, accR[g]);
    _mm256_storeu_pd(si + k + g * kLanes, accI[g]);
  }
}

QLN_TARGET_AVX2_FMA void sumSpectraAvx2(const CDSPConvolverSpectra& spectra, double* sr,
                                        double* si) noexcept {
  std::int32_t k = 0;
  for (; k + kWideGroups * kLanes <= spectra.bins; k += kWideGroups * kLanes)
    sumChunkAvx2<kWideGroups>(spectra, k, sr, si);
  for (; k + kLanes <= spectra.bins; k += kLanes) sumChunkAvx2<1>(spectra, k, sr, si);
  // Plain SSE code after AVX code with the upper register halves dirty pays a
  // transition penalty per instruction; GCC does not clear them before a tail
  // call.
  _mm256_zeroupper();
  spectrumSumPlain(spectra, k, spectra.bins, sr, si);
}

#endif

// Variant 0 of the transform is the portable one; any other runs AVX2 + FMA.
template <class TFn>
TFn sumSpectraFor([[maybe_unused]] const CDSPFFT& fft) {
#ifdef QLN_CONVOLVER_AVX2
  if (fft.variantName() != CDSPFFT::variant(0).name) return sumSpectraAvx2;
#endif
  return sumSpectraPlain;
}

bool isPowerOfTwo(std::int32_t value) {
  return value > 0 && (value & (value - 1)) == 0;
}

}  // namespace

CErrorPtr CDSPConvolver::prepare(std::int32_t responseLength, std::int32_t blockLatency,
                                 std::int32_t maxBlock, std::int32_t variantIndex) {
  if (!isPowerOfTwo(blockLatency) || blockLatency > kMaxBlockLatency)
    return QLN_ERROR(kMsgInvalidBlockLatency, blockLatency, kMaxBlockLatency);
  if (responseLength <= 0 || maxBlock <= 0)
    return QLN_ERROR(kMsgInvalidLength, responseLength, maxBlock);
  // Overlap-save needs a transform of at least B + L - 1 points for blocks of
  // B and partitions of L = B taps.
  const std::int32_t transformSize = std::max(2 * blockLatency, CDSPFFT::kMinSize);
  QLN_TRY(fft.prepare(transformSize, variantIndex));
  sumSpectra = sumSpectraFor<CSumSpectraFn>(fft);
  block = blockLatency;
  partitions = (responseLength + block - 1) / block;
  maxBlockLength = maxBlock;
  bins = transformSize / 2;
  filled = 0;
  newest = 0;
  const auto spectra = static_cast<std::size_t>(partitions) * static_cast<std::size_t>(bins);
  window.assign(static_cast<std::size_t>(transformSize), 0.0);
  historyRe.assign(spectra, 0.0);
  historyIm.assign(spectra, 0.0);
  responseRe.assign(spectra, 0.0);
  responseIm.assign(spectra, 0.0);
  sumRe.assign(static_cast<std::size_t>(bins), 0.0);
  sumIm.assign(static_cast<std::size_t>(bins), 0.0);
  timeBlock.assign(static_cast<std::size_t>(transformSize), 0.0);
  pending.assign(static_cast<std::size_t>(block), 0.0);
  return nullptr;
}

void CDSPConvolver::clearHistory() noexcept {
  filled = 0;
  newest = 0;
  std::fill(window.begin(), window.end(), 0.0);
  std::fill(historyRe.begin(), historyRe.end(), 0.0);
  std::fill(historyIm.begin(), historyIm.end(), 0.0);
  std::fill(pending.begin(), pending.end(), 0.0);
}

CErrorPtr CDSPConvolver::setResponse(const double* taps, std::int32_t count) {
  if (count < 0 || count > responseCapacity())
    return QLN_ERROR(kMsgResponseTooLong, count, responseCapacity());
  // The inverse transform is unscaled; its factor is taken out here once.
  const double scale = 1.0 / fft.size();
  for (std::int32_t part = 0; part < partitions; ++part) {
    const std::int32_t first = part * block;
    const std::int32_t taken = std::clamp(count - first, 0, block);
    std::fill(timeBlock.begin(), timeBlock.end(), 0.0);
    std::copy_n(taps + first, taken, timeBlock.begin());
    double* re = responseRe.data() + static_cast<std::size_t>(part) * bins;
    double* im = responseIm.data() + static_cast<std::size_t>(part) * bins;
    fft.forwardReal(timeBlock.data(), re, im);
    for (std::int32_t k = 0; k < bins; ++k) {
      re[k] *= scale;
      im[k] *= scale;
    }
  }
  return nullptr;
}

void CDSPConvolver::process(const double* in, double* out, std::int32_t n) noexcept {
  if (block == 0) {
    // Not prepared: silence rather than a loop that never fills a block.
    std::fill_n(out, n, 0.0);
    return;
  }
  assert(n <= maxBlockLength);
  const std::int32_t blockStart = static_cast<std::int32_t>(window.size()) - block;
  std::int32_t done = 0;
  while (done < n) {
    const std::int32_t chunk = std::min(n - done, block - filled);
    // Input first, so that in == out is safe.
    std::copy_n(in + done, chunk, window.begin() + blockStart + filled);
    std::copy_n(pending.begin() + filled, chunk, out + done);
    filled += chunk;
    done += chunk;
    if (filled == block) {
      runBlock();
      filled = 0;
    }
  }
}

void CDSPConvolver::runBlock() noexcept {
  newest = (newest == 0 ? partitions : newest) - 1;
  const auto newestAt = static_cast<std::size_t>(newest) * bins;
  fft.forwardReal(window.data(), historyRe.data() + newestAt, historyIm.data() + newestAt);
  std::copy(window.begin() + block, window.end(), window.begin());

  const CDSPConvolverSpectra spectra{historyRe.data(),
                                     historyIm.data(),
                                     responseRe.data(),
                                     responseIm.data(),
                                     partitions,
                                     newest,
                                     bins};
  sumSpectra(spectra, sumRe.data(), sumIm.data());
  // Bin 0 packs two real bins (0 and Nyquist) that multiply separately.
  double dc = 0.0, nyquist = 0.0;
  for (std::int32_t part = 0; part < partitions; ++part) {
    const auto x = static_cast<std::size_t>(slotOf(newest, part, partitions)) * bins;
    const auto h = static_cast<std::size_t>(part) * bins;
    dc += historyRe[x] * responseRe[h];
    nyquist += historyIm[x] * responseIm[h];
  }
  sumRe[0] = dc;
  sumIm[0] = nyquist;
  fft.inverseReal(sumRe.data(), sumIm.data(), timeBlock.data());
  // Only the last B points are free of the circular wrap-around.
  std::copy(timeBlock.end() - block, timeBlock.end(), pending.begin());
}

}  // namespace qln

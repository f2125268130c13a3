/*
 * Filters one branch of a signal with an impulse response that starts after a delay, using one of
 * two forms picked in prepare(). Short responses, measured after negligible taps are trimmed from
 * both ends, and a minimum delay of zero run as direct dot products over a delay line. Other
 * responses go to a partitioned CDSPConvolver, whose block latency is taken out of the delay.
 * setResponse() swaps taps within the form and sizes that prepare() set, and fits() tells whether
 * a new response can be taken without preparing again.
 */
#include "Audio/CDSPConvolverBranch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Core/CCpuFeatures.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define QLN_BRANCH_AVX2 1
#define QLN_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
#elif defined(_MSC_VER) && defined(_M_X64)
#define QLN_BRANCH_AVX2 1
#define QLN_TARGET_AVX2_FMA
#endif

#ifdef QLN_BRANCH_AVX2
#include <immintrin.h>
#endif

namespace qln {

namespace {

// out[m] = sum_i taps[i] x[m + i] over n outputs.
using CDotFn = void (*)(const double* taps, std::int32_t count, const double* x, double* out,
                        std::int32_t n) noexcept;

void dotsPlain(const double* taps, std::int32_t count, const double* x, double* out,
               std::int32_t n) noexcept {
  for (std::int32_t m = 0; m < n; ++m) {
    double sum = 0.0;
    for (std::int32_t i = 0; i < count; ++i) sum += taps[i] * x[m + i];
    out[m] = sum;
  }
}

#ifdef QLN_BRANCH_AVX2

// Doubles in one 256-bit register; each lane sums one output.
constexpr std::int32_t kLanes = 4;
// Outputs per pass: two registers keep two independent chains of additions.
constexpr std::int32_t kPassOutputs = 2 * kLanes;

QLN_TARGET_AVX2_FMA void dotsAvx2(const double* taps, std::int32_t count, const double* x,
                                  double* out, std::int32_t n) noexcept {
  std::int32_t m = 0;
  // Each pass makes eight neighbouring outputs, broadcasting each tap into two registers of four
  // shifted inputs. For n = 19, two passes cover outputs 0 to 15 and dotsPlain does the last
  // three.
  for (; m + kPassOutputs <= n; m += kPassOutputs) {
    __m256d low = _mm256_setzero_pd();
    __m256d high = _mm256_setzero_pd();
    for (std::int32_t i = 0; i < count; ++i) {
      const __m256d tap = _mm256_broadcast_sd(taps + i);
      low = _mm256_fmadd_pd(tap, _mm256_loadu_pd(x + m + i), low);
      high = _mm256_fmadd_pd(tap, _mm256_loadu_pd(x + m + kLanes + i), high);
    }
    _mm256_storeu_pd(out + m, low);
    _mm256_storeu_pd(out + m + kLanes, high);
  }
  // Plain SSE code after AVX code with dirty upper halves pays a transition
  // penalty per instruction.
  _mm256_zeroupper();
  dotsPlain(taps, count, x + m, out + m, n - m);
}

#endif

CDotFn chosenDots() {
#ifdef QLN_BRANCH_AVX2
  // Decided once, on the first call, from the CPU's features; later calls reuse the pointer.
  static const CDotFn chosen = CCpuFeatures::hasAvx2Fma() ? dotsAvx2 : dotsPlain;
  return chosen;
#else
  return dotsPlain;
#endif
}

// The largest power of two up to `value`; 0 when value is below 1.
std::int32_t floorPowerOfTwo(std::int32_t value) noexcept {
  // For example 100 gives 64. std::bit_floor needs an unsigned argument, hence the cast after
  // values below 1 are ruled out.
  return value < 1 ? 0
                   : static_cast<std::int32_t>(std::bit_floor(static_cast<std::uint32_t>(value)));
}

}  // namespace

bool CDSPConvolverBranch::isNegligible(double tap, double peak) noexcept {
  // With a peak of zero, only taps that are exactly zero count as negligible.
  return std::abs(tap) <= kNegligibleTapRatio * peak;
}

CDSPConvolverBranch::CSpan CDSPConvolverBranch::significantSpan(const double* taps,
                                                                std::int32_t count,
                                                                double peak) noexcept {
  // If every tap is negligible, the span is empty with first = end = count.
  CSpan span;
  while (span.first < count && isNegligible(taps[span.first], peak)) ++span.first;
  span.end = count;
  while (span.end > span.first && isNegligible(taps[span.end - 1], peak)) --span.end;
  return span;
}

CErrorPtr CDSPConvolverBranch::prepare(const double* taps, std::int32_t count, double peak,
                                       std::int32_t minDelay, std::int32_t delaySpread,
                                       std::int32_t maxTaps, std::int32_t maxBlock) {
  if (count < 0 || count > maxTaps || minDelay < 0 || delaySpread < 0 || maxBlock <= 0)
    return QLN_ERROR(kMsgInvalidBranch, maxTaps, minDelay, maxBlock);
  const CSpan span = significantSpan(taps, count, peak);
  // The convolver adds a power-of-two block of delay, so the largest such block not above minDelay
  // fits every allowed delay: minDelay 100 gives B = 64.
  const std::int32_t latency = std::min(floorPowerOfTwo(minDelay), CDSPConvolver::kMaxBlockLatency);
  // The form is fixed here from the first response, and later responses must fit it.
  direct = latency == 0 || span.end - span.first <= kDirectFormMaxTaps;
  if (direct) {
    reversed.assign(static_cast<std::size_t>(std::max(maxTaps, 1)), 0.0);
    history = maxTaps + minDelay + delaySpread;
    line.assign(static_cast<std::size_t>(history + maxBlock), 0.0);
    return setResponse(taps, count, peak, minDelay);
  }
  // Taps sit lead = delay - B into the padded response, so the longest needed is maxTaps plus the
  // largest delay minus B.
  const std::int32_t longest = maxTaps + minDelay + delaySpread - latency;
  QLN_TRY(convolver.prepare(longest, latency, maxBlock));
  padded.assign(static_cast<std::size_t>(convolver.responseCapacity()), 0.0);
  return setResponse(taps, count, peak, minDelay);
}

bool CDSPConvolverBranch::fits(const double* taps, std::int32_t count, double peak,
                               std::int32_t delay) const noexcept {
  if (count < 0 || delay < 0) return false;
  if (!direct) {
    const std::int32_t lead = delay - convolver.blockLatency();
    return lead >= 0 && lead + count <= static_cast<std::int32_t>(padded.size());
  }
  const CSpan span = significantSpan(taps, count, peak);
  // The oldest sample read lies delay + span.end - 1 back, and the line must hold it.
  return span.end - span.first <= static_cast<std::int32_t>(reversed.size()) &&
         delay + span.end - 1 <= history;
}

CErrorPtr CDSPConvolverBranch::setResponse(const double* taps, std::int32_t count, double peak,
                                           std::int32_t delay) {
  return direct ? takeDirect(taps, count, peak, delay) : takeTransform(taps, count, delay);
}

CErrorPtr CDSPConvolverBranch::takeDirect(const double* taps, std::int32_t count, double peak,
                                          std::int32_t delay) {
  if (!fits(taps, count, peak, delay)) return QLN_ERROR(kMsgBranchDoesNotFit, count, delay);
  const CSpan span = significantSpan(taps, count, peak);
  const std::int32_t kept = span.end - span.first;
  for (std::int32_t i = 0; i < kept; ++i)
    reversed[static_cast<std::size_t>(i)] = taps[span.end - 1 - i];
  spanTaps = kept;
  // Example: delay 10 and span [2, 5) read from 14 samples back, giving out[t] = taps[4] in[t-14]
  // + taps[3] in[t-13] + taps[2] in[t-12].
  spanDelay = delay + span.end - 1;
  return nullptr;
}

CErrorPtr CDSPConvolverBranch::takeTransform(const double* taps, std::int32_t count,
                                             std::int32_t delay) {
  // The transform form ignores the peak.
  if (!fits(taps, count, 0.0, delay)) return QLN_ERROR(kMsgBranchDoesNotFit, count, delay);
  const std::int32_t lead = delay - convolver.blockLatency();
  std::fill(padded.begin(), padded.end(), 0.0);
  // The convolver adds B samples, so tap i lands at i + lead + B = i + delay.
  std::copy_n(taps, count, padded.begin() + lead);
  return convolver.setResponse(padded.data(), lead + count);
}

void CDSPConvolverBranch::clearHistory() noexcept {
  std::fill(line.begin(), line.end(), 0.0);
  convolver.clearHistory();
}

void CDSPConvolverBranch::process(const double* in, double* out, std::int32_t n) noexcept {
  if (!direct) {
    convolver.process(in, out, n);
    return;
  }
  if (line.empty()) {
    std::fill_n(out, n, 0.0);
    return;
  }
  // New input goes after the history samples, so n must stay within the prepared maxBlock.
  std::copy_n(in, n, line.begin() + history);
  // Input is still recorded, so that a later response sees the right past samples.
  if (spanTaps == 0) {
    std::fill_n(out, n, 0.0);
  } else {
    chosenDots()(reversed.data(), spanTaps, line.data() + history - spanDelay, out, n);
  }
  // Keeps the newest history samples, oldest first, for the next call.
  std::memmove(line.data(), line.data() + n, static_cast<std::size_t>(history) * sizeof(double));
}

}  // namespace qln

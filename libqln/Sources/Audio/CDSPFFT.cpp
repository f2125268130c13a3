#include "Audio/CDSPFFT.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <numbers>

#include "Core/CCpuFeatures.h"

// The AVX2 + FMA kernels are compiled for those extensions alone, so the
// library still runs on baseline x86-64; MSVC accepts the intrinsics without
// a target attribute. Other architectures keep the portable kernels.
#if defined(__GNUC__) && defined(__x86_64__)
#define QLN_FFT_AVX2 1
#define QLN_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
#elif defined(_MSC_VER) && defined(_M_X64)
#define QLN_FFT_AVX2 1
#define QLN_TARGET_AVX2_FMA
#endif

#ifdef QLN_FFT_AVX2
#include <immintrin.h>
#endif

namespace qln {

namespace {

// Butterflies of one radix-4 stage and twiddle factors per butterfly.
constexpr std::int32_t kRadix = 4;
constexpr std::int32_t kTwiddlesPerButterfly = 3;

// One radix-4 Stockham stage of a decimation-in-frequency transform: the
// sub-transforms of `length` points, interleaved with `stride`, are split into
// four of length / 4 each (Stockham autosort, as in Van Loan, "Computational
// Frameworks for the Fast Fourier Transform", 1992, section 1.7):
//   y[q + s (4p + k)] = w^(kp) sum_j x[q + s (p + j m)] (-i)^(jk),  m = length / 4.
// The twiddles of the stage are planar: w^p re, w^p im, w^2p re, w^2p im,
// w^3p re, w^3p im, m of each.
void radix4StagePlain(const double* xr, const double* xi, double* yr, double* yi,
                      std::int32_t length, std::int32_t stride, const double* twiddles) noexcept {
  const std::int32_t m = length / kRadix;
  for (std::int32_t p = 0; p < m; ++p) {
    const double w1r = twiddles[p], w1i = twiddles[m + p];
    const double w2r = twiddles[2 * m + p], w2i = twiddles[3 * m + p];
    const double w3r = twiddles[4 * m + p], w3i = twiddles[5 * m + p];
    const std::int32_t in = stride * p;
    const std::int32_t quarter = stride * m;
    const std::int32_t out = stride * kRadix * p;
    for (std::int32_t q = 0; q < stride; ++q) {
      const std::int32_t a = in + q, b = a + quarter, c = b + quarter, d = c + quarter;
      const double apcR = xr[a] + xr[c], apcI = xi[a] + xi[c];
      const double amcR = xr[a] - xr[c], amcI = xi[a] - xi[c];
      const double bpdR = xr[b] + xr[d], bpdI = xi[b] + xi[d];
      // -i (b - d)
      const double mjbmdR = xi[b] - xi[d], mjbmdI = xr[d] - xr[b];
      const std::int32_t y0 = out + q, y1 = y0 + stride, y2 = y1 + stride, y3 = y2 + stride;
      yr[y0] = apcR + bpdR;
      yi[y0] = apcI + bpdI;
      const double t1r = amcR + mjbmdR, t1i = amcI + mjbmdI;
      yr[y1] = t1r * w1r - t1i * w1i;
      yi[y1] = t1r * w1i + t1i * w1r;
      const double t2r = apcR - bpdR, t2i = apcI - bpdI;
      yr[y2] = t2r * w2r - t2i * w2i;
      yi[y2] = t2r * w2i + t2i * w2r;
      const double t3r = amcR - mjbmdR, t3i = amcI - mjbmdI;
      yr[y3] = t3r * w3r - t3i * w3i;
      yi[y3] = t3r * w3i + t3i * w3r;
    }
  }
}

// The last stage of a transform whose log2 size is odd: two-point
// transforms, from x into y.
void radix2StagePlain(const double* xr, const double* xi, double* yr, double* yi,
                      std::int32_t stride) noexcept {
  for (std::int32_t q = 0; q < stride; ++q) {
    const double ar = xr[q], ai = xi[q], br = xr[q + stride], bi = xi[q + stride];
    yr[q] = ar + br;
    yi[q] = ai + bi;
    yr[q + stride] = ar - br;
    yi[q + stride] = ai - bi;
  }
}

// count real samples taken as count / 2 complex ones and back.
void unzipPlain(const double* in, double* re, double* im, std::int32_t count) noexcept {
  for (std::int32_t n = 0; n < count; ++n) {
    re[n] = in[2 * n];
    im[n] = in[2 * n + 1];
  }
}

void zipPlain(const double* re, const double* im, double* out, std::int32_t count) noexcept {
  for (std::int32_t n = 0; n < count; ++n) {
    out[2 * n] = re[n];
    out[2 * n + 1] = im[n];
  }
}

// A real-input transform takes the size() real samples as H = size() / 2
// complex ones z[n] = x[2n] + i x[2n + 1]. The spectrum Z of those is split
// into the spectra of the even and odd samples, E[k] = (Z[k] + conj Z[H - k])
// / 2 and O[k] = (Z[k] - conj Z[H - k]) / 2i, and X[k] = E[k] + w^k O[k],
// X[H - k] = conj(E[k] - w^k O[k]) with w = e^(-2 pi i / size()). Pairs (k,
// H - k) from `first` to H / 2 are done here; bin 0 is the caller's.
void splitRealFrom(double* re, double* im, const double* twRe, const double* twIm,
                   std::int32_t halfSize, std::int32_t first) noexcept {
  for (std::int32_t k = first; k <= halfSize / 2; ++k) {
    const std::int32_t mirror = halfSize - k;
    const double er = 0.5 * (re[k] + re[mirror]), ei = 0.5 * (im[k] - im[mirror]);
    const double or_ = 0.5 * (im[k] + im[mirror]), oi = 0.5 * (re[mirror] - re[k]);
    const double tr = twRe[k] * or_ - twIm[k] * oi, ti = twRe[k] * oi + twIm[k] * or_;
    re[k] = er + tr;
    im[k] = ei + ti;
    re[mirror] = er - tr;
    im[mirror] = ti - ei;
  }
}

// The split undone: E[k] = X[k] + conj X[H - k], O[k] = (X[k] - conj X[H -
// k]) conj(w^k), Z[k] = E[k] + i O[k] and Z[H - k] = conj E[k] + i conj O[k]
// (each twice the forward one, which with the half-size inverse gives
// size() times the samples).
void joinRealFrom(double* re, double* im, const double* twRe, const double* twIm,
                  std::int32_t halfSize, std::int32_t first) noexcept {
  for (std::int32_t k = first; k <= halfSize / 2; ++k) {
    const std::int32_t mirror = halfSize - k;
    const double er = re[k] + re[mirror], ei = im[k] - im[mirror];
    const double dr = re[k] - re[mirror], di = im[k] + im[mirror];
    const double or_ = dr * twRe[k] + di * twIm[k], oi = di * twRe[k] - dr * twIm[k];
    re[k] = er - oi;
    im[k] = ei + or_;
    re[mirror] = er + oi;
    im[mirror] = or_ - ei;
  }
}

void splitRealPlain(double* re, double* im, const double* twRe, const double* twIm,
                    std::int32_t halfSize) noexcept {
  splitRealFrom(re, im, twRe, twIm, halfSize, 1);
}

void joinRealPlain(double* re, double* im, const double* twRe, const double* twIm,
                   std::int32_t halfSize) noexcept {
  joinRealFrom(re, im, twRe, twIm, halfSize, 1);
}

#ifdef QLN_FFT_AVX2

// Doubles in one 256-bit register.
constexpr std::int32_t kLanes = 4;

// Clears the upper register halves before plain code runs: GCC leaves them
// dirty across a tail call, and plain SSE code then pays a transition penalty
// on every instruction (Intel optimization manual, "Mixing AVX code with SSE
// code").
QLN_TARGET_AVX2_FMA inline void leaveAvx() {
  _mm256_zeroupper();
}

struct CVec {
  __m256d re;
  __m256d im;
};

QLN_TARGET_AVX2_FMA inline CVec times(CVec a, __m256d wr, __m256d wi) {
  return {_mm256_fmsub_pd(a.re, wr, _mm256_mul_pd(a.im, wi)),
          _mm256_fmadd_pd(a.re, wi, _mm256_mul_pd(a.im, wr))};
}

// The four outputs of four butterflies, given their inputs and twiddles.
struct CQuad {
  CVec y[kRadix];
};

QLN_TARGET_AVX2_FMA inline CQuad butterflies(CVec a, CVec b, CVec c, CVec d, const __m256d* w) {
  const CVec apc{_mm256_add_pd(a.re, c.re), _mm256_add_pd(a.im, c.im)};
  const CVec amc{_mm256_sub_pd(a.re, c.re), _mm256_sub_pd(a.im, c.im)};
  const CVec bpd{_mm256_add_pd(b.re, d.re), _mm256_add_pd(b.im, d.im)};
  const CVec mjbmd{_mm256_sub_pd(b.im, d.im), _mm256_sub_pd(d.re, b.re)};
  CQuad out;
  out.y[0] = {_mm256_add_pd(apc.re, bpd.re), _mm256_add_pd(apc.im, bpd.im)};
  out.y[1] = times({_mm256_add_pd(amc.re, mjbmd.re), _mm256_add_pd(amc.im, mjbmd.im)}, w[0], w[1]);
  out.y[2] = times({_mm256_sub_pd(apc.re, bpd.re), _mm256_sub_pd(apc.im, bpd.im)}, w[2], w[3]);
  out.y[3] = times({_mm256_sub_pd(amc.re, mjbmd.re), _mm256_sub_pd(amc.im, mjbmd.im)}, w[4], w[5]);
  return out;
}

QLN_TARGET_AVX2_FMA inline CVec load(const double* re, const double* im) {
  return {_mm256_loadu_pd(re), _mm256_loadu_pd(im)};
}

// permute2f128 selectors: the low halves of both registers, the high halves.
constexpr int kLowHalves = 0x20;
constexpr int kHighHalves = 0x31;
// Lane order 0, 2, 1, 3: after an unpack of two registers, the even lanes of
// both in the low half and the odd ones in the high half.
constexpr int kEvenOddLanes = 0xD8;

// Rows r0..r3 to columns, so that four butterflies' outputs are stored as
// four contiguous groups.
QLN_TARGET_AVX2_FMA inline void transpose(__m256d* rows) {
  const __m256d t0 = _mm256_unpacklo_pd(rows[0], rows[1]);
  const __m256d t1 = _mm256_unpackhi_pd(rows[0], rows[1]);
  const __m256d t2 = _mm256_unpacklo_pd(rows[2], rows[3]);
  const __m256d t3 = _mm256_unpackhi_pd(rows[2], rows[3]);
  rows[0] = _mm256_permute2f128_pd(t0, t2, kLowHalves);
  rows[1] = _mm256_permute2f128_pd(t1, t3, kLowHalves);
  rows[2] = _mm256_permute2f128_pd(t0, t2, kHighHalves);
  rows[3] = _mm256_permute2f128_pd(t1, t3, kHighHalves);
}

// Stride 1 (the first stage): four butterflies p..p+3 side by side, their
// outputs transposed into place.
QLN_TARGET_AVX2_FMA void firstStageAvx2(const double* xr, const double* xi, double* yr, double* yi,
                                        std::int32_t m, const double* twiddles) {
  for (std::int32_t p = 0; p < m; p += kLanes) {
    __m256d w[2 * kTwiddlesPerButterfly];
    for (std::int32_t k = 0; k < 2 * kTwiddlesPerButterfly; ++k)
      w[k] = _mm256_loadu_pd(twiddles + k * m + p);
    const CQuad out =
        butterflies(load(xr + p, xi + p), load(xr + p + m, xi + p + m),
                    load(xr + p + 2 * m, xi + p + 2 * m), load(xr + p + 3 * m, xi + p + 3 * m), w);
    __m256d re[kRadix] = {out.y[0].re, out.y[1].re, out.y[2].re, out.y[3].re};
    __m256d im[kRadix] = {out.y[0].im, out.y[1].im, out.y[2].im, out.y[3].im};
    transpose(re);
    transpose(im);
    for (std::int32_t k = 0; k < kRadix; ++k) {
      _mm256_storeu_pd(yr + kRadix * (p + k), re[k]);
      _mm256_storeu_pd(yi + kRadix * (p + k), im[k]);
    }
  }
}

QLN_TARGET_AVX2_FMA void radix4StageAvx2(const double* xr, const double* xi, double* yr, double* yi,
                                         std::int32_t length, std::int32_t stride,
                                         const double* twiddles) noexcept {
  const std::int32_t m = length / kRadix;
  if (stride == 1 && m % kLanes == 0) {
    firstStageAvx2(xr, xi, yr, yi, m, twiddles);
    return;
  }
  if (stride % kLanes != 0) {
    leaveAvx();
    radix4StagePlain(xr, xi, yr, yi, length, stride, twiddles);
    return;
  }
  const std::int32_t quarter = stride * m;
  for (std::int32_t p = 0; p < m; ++p) {
    __m256d w[2 * kTwiddlesPerButterfly];
    for (std::int32_t k = 0; k < 2 * kTwiddlesPerButterfly; ++k)
      w[k] = _mm256_broadcast_sd(twiddles + k * m + p);
    const std::int32_t in = stride * p;
    const std::int32_t out = stride * kRadix * p;
    for (std::int32_t q = 0; q < stride; q += kLanes) {
      const std::int32_t a = in + q;
      const CQuad y = butterflies(load(xr + a, xi + a), load(xr + a + quarter, xi + a + quarter),
                                  load(xr + a + 2 * quarter, xi + a + 2 * quarter),
                                  load(xr + a + 3 * quarter, xi + a + 3 * quarter), w);
      for (std::int32_t k = 0; k < kRadix; ++k) {
        _mm256_storeu_pd(yr + out + k * stride + q, y.y[k].re);
        _mm256_storeu_pd(yi + out + k * stride + q, y.y[k].im);
      }
    }
  }
}

// Four lanes in reverse order, for the mirrored bins H - k.
QLN_TARGET_AVX2_FMA inline __m256d reversed(__m256d v) {
  return _mm256_permute4x64_pd(v, 0x1B);
}

// The first bin whose block of four would meet its own mirror block.
constexpr std::int32_t vectorEnd(std::int32_t halfSize) {
  return (halfSize - 2 * kLanes) / 2 + 1;
}

// splitRealFrom four pairs at a time; the middle pairs go to the plain loop.
QLN_TARGET_AVX2_FMA void splitRealAvx2(double* re, double* im, const double* twRe,
                                       const double* twIm, std::int32_t halfSize) noexcept {
  const __m256d halfOf = _mm256_set1_pd(0.5);
  std::int32_t k = 1;
  for (; k < vectorEnd(halfSize); k += kLanes) {
    const std::int32_t mirror = halfSize - k - (kLanes - 1);
    const __m256d ar = _mm256_loadu_pd(re + k), ai = _mm256_loadu_pd(im + k);
    const __m256d br = reversed(_mm256_loadu_pd(re + mirror));
    const __m256d bi = reversed(_mm256_loadu_pd(im + mirror));
    const __m256d wr = _mm256_loadu_pd(twRe + k), wi = _mm256_loadu_pd(twIm + k);
    const __m256d er = _mm256_mul_pd(halfOf, _mm256_add_pd(ar, br));
    const __m256d ei = _mm256_mul_pd(halfOf, _mm256_sub_pd(ai, bi));
    const __m256d or_ = _mm256_mul_pd(halfOf, _mm256_add_pd(ai, bi));
    const __m256d oi = _mm256_mul_pd(halfOf, _mm256_sub_pd(br, ar));
    const __m256d tr = _mm256_fmsub_pd(wr, or_, _mm256_mul_pd(wi, oi));
    const __m256d ti = _mm256_fmadd_pd(wr, oi, _mm256_mul_pd(wi, or_));
    _mm256_storeu_pd(re + k, _mm256_add_pd(er, tr));
    _mm256_storeu_pd(im + k, _mm256_add_pd(ei, ti));
    _mm256_storeu_pd(re + mirror, reversed(_mm256_sub_pd(er, tr)));
    _mm256_storeu_pd(im + mirror, reversed(_mm256_sub_pd(ti, ei)));
  }
  leaveAvx();
  splitRealFrom(re, im, twRe, twIm, halfSize, k);
}

// joinRealFrom four pairs at a time; the middle pairs go to the plain loop.
QLN_TARGET_AVX2_FMA void joinRealAvx2(double* re, double* im, const double* twRe,
                                      const double* twIm, std::int32_t halfSize) noexcept {
  std::int32_t k = 1;
  for (; k < vectorEnd(halfSize); k += kLanes) {
    const std::int32_t mirror = halfSize - k - (kLanes - 1);
    const __m256d ar = _mm256_loadu_pd(re + k), ai = _mm256_loadu_pd(im + k);
    const __m256d br = reversed(_mm256_loadu_pd(re + mirror));
    const __m256d bi = reversed(_mm256_loadu_pd(im + mirror));
    const __m256d wr = _mm256_loadu_pd(twRe + k), wi = _mm256_loadu_pd(twIm + k);
    const __m256d er = _mm256_add_pd(ar, br), ei = _mm256_sub_pd(ai, bi);
    const __m256d dr = _mm256_sub_pd(ar, br), di = _mm256_add_pd(ai, bi);
    const __m256d or_ = _mm256_fmadd_pd(dr, wr, _mm256_mul_pd(di, wi));
    const __m256d oi = _mm256_fmsub_pd(di, wr, _mm256_mul_pd(dr, wi));
    _mm256_storeu_pd(re + k, _mm256_sub_pd(er, oi));
    _mm256_storeu_pd(im + k, _mm256_add_pd(ei, or_));
    _mm256_storeu_pd(re + mirror, reversed(_mm256_add_pd(er, oi)));
    _mm256_storeu_pd(im + mirror, reversed(_mm256_sub_pd(or_, ei)));
  }
  leaveAvx();
  joinRealFrom(re, im, twRe, twIm, halfSize, k);
}

QLN_TARGET_AVX2_FMA void radix2StageAvx2(const double* xr, const double* xi, double* yr, double* yi,
                                         std::int32_t stride) noexcept {
  if (stride % kLanes != 0) {
    leaveAvx();
    radix2StagePlain(xr, xi, yr, yi, stride);
    return;
  }
  for (std::int32_t q = 0; q < stride; q += kLanes) {
    const CVec a = load(xr + q, xi + q);
    const CVec b = load(xr + q + stride, xi + q + stride);
    _mm256_storeu_pd(yr + q, _mm256_add_pd(a.re, b.re));
    _mm256_storeu_pd(yi + q, _mm256_add_pd(a.im, b.im));
    _mm256_storeu_pd(yr + q + stride, _mm256_sub_pd(a.re, b.re));
    _mm256_storeu_pd(yi + q + stride, _mm256_sub_pd(a.im, b.im));
  }
}

QLN_TARGET_AVX2_FMA void unzipAvx2(const double* in, double* re, double* im,
                                   std::int32_t count) noexcept {
  std::int32_t n = 0;
  for (; n + kLanes <= count; n += kLanes) {
    const __m256d a = _mm256_loadu_pd(in + 2 * n);
    const __m256d b = _mm256_loadu_pd(in + 2 * n + kLanes);
    _mm256_storeu_pd(re + n, _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), kEvenOddLanes));
    _mm256_storeu_pd(im + n, _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), kEvenOddLanes));
  }
  leaveAvx();
  unzipPlain(in + 2 * n, re + n, im + n, count - n);
}

QLN_TARGET_AVX2_FMA void zipAvx2(const double* re, const double* im, double* out,
                                 std::int32_t count) noexcept {
  std::int32_t n = 0;
  for (; n + kLanes <= count; n += kLanes) {
    const __m256d r = _mm256_loadu_pd(re + n), i = _mm256_loadu_pd(im + n);
    const __m256d low = _mm256_unpacklo_pd(r, i), high = _mm256_unpackhi_pd(r, i);
    _mm256_storeu_pd(out + 2 * n, _mm256_permute2f128_pd(low, high, kLowHalves));
    _mm256_storeu_pd(out + 2 * n + kLanes, _mm256_permute2f128_pd(low, high, kHighHalves));
  }
  leaveAvx();
  zipPlain(re + n, im + n, out + 2 * n, count - n);
}

#endif

// Ordered from the portable variant to the most capable one.
constexpr CDSPFFT::CVariant kVariants[] = {
    {"plain", radix4StagePlain, radix2StagePlain, splitRealPlain, joinRealPlain, unzipPlain,
     zipPlain},
#ifdef QLN_FFT_AVX2
    {"avx2-fma", radix4StageAvx2, radix2StageAvx2, splitRealAvx2, joinRealAvx2, unzipAvx2, zipAvx2},
#endif
};

bool isPowerOfTwo(std::int32_t value) {
  return value > 0 && (value & (value - 1)) == 0;
}

}  // namespace

std::int32_t CDSPFFT::variantCount() {
  static const std::int32_t usable =
      CCpuFeatures::hasAvx2Fma() ? static_cast<std::int32_t>(std::size(kVariants)) : 1;
  return usable;
}

const CDSPFFT::CVariant& CDSPFFT::variant(std::int32_t index) {
  return kVariants[index];
}

CErrorPtr CDSPFFT::prepare(std::int32_t size, std::int32_t variantIndex) {
  if (!isPowerOfTwo(size) || size < kMinSize || size > kMaxSize)
    return QLN_ERROR(kMsgInvalidSize, size, kMinSize, kMaxSize);
  if (variantIndex < -1 || variantIndex >= variantCount())
    return QLN_ERROR(kMsgInvalidVariant, variantIndex);
  kernels = variant(variantIndex < 0 ? variantCount() - 1 : variantIndex);
  points = size;
  full.build(size);
  half.build(size / 2);
  buildRealTwiddles();
  return nullptr;
}

void CDSPFFT::CComplexPlan::build(std::int32_t size) {
  points = size;
  twiddles.clear();
  for (std::int32_t length = size; length >= kRadix; length /= kRadix) {
    const std::int32_t m = length / kRadix;
    const std::size_t stage = twiddles.size();
    twiddles.resize(stage + 2 * kTwiddlesPerButterfly * static_cast<std::size_t>(m));
    double* table = twiddles.data() + stage;
    for (std::int32_t k = 1; k <= kTwiddlesPerButterfly; ++k) {
      for (std::int32_t p = 0; p < m; ++p) {
        // Reduced to the first turn before scaling, so every factor is as
        // exact as the library's cosine.
        const double angle = -2.0 * std::numbers::pi * ((k * p) % length) / length;
        table[(2 * k - 2) * m + p] = std::cos(angle);
        table[(2 * k - 1) * m + p] = std::sin(angle);
      }
    }
  }
  workRe.assign(static_cast<std::size_t>(size), 0.0);
  workIm.assign(static_cast<std::size_t>(size), 0.0);
  const auto log2Size = std::bit_width(static_cast<std::uint32_t>(size)) - 1;
  // One pass per radix-4 stage, and one for the radix-2 stage of an odd log2.
  passes = log2Size / 2 + log2Size % 2;
}

void CDSPFFT::CComplexPlan::run(const CVariant& stages, const double* srcRe, const double* srcIm,
                                double* dstRe, double* dstIm, double* scratchRe,
                                double* scratchIm) noexcept {
  const double* xr = srcRe;
  const double* xi = srcIm;
  // The passes alternate between the two buffers so that the last one lands
  // in dst.
  bool toDestination = oddPasses();
  const double* table = twiddles.data();
  std::int32_t length = points;
  std::int32_t stride = 1;
  for (; length >= kRadix; length /= kRadix, stride *= kRadix) {
    double* yr = toDestination ? dstRe : scratchRe;
    double* yi = toDestination ? dstIm : scratchIm;
    stages.radix4Stage(xr, xi, yr, yi, length, stride, table);
    table += 2 * kTwiddlesPerButterfly * (length / kRadix);
    xr = yr;
    xi = yi;
    toDestination = !toDestination;
  }
  if (length == 2) stages.radix2Stage(xr, xi, dstRe, dstIm, stride);
}

void CDSPFFT::CComplexPlan::runInPlace(const CVariant& stages, double* re, double* im) noexcept {
  if (!oddPasses()) {
    run(stages, re, im, re, im, workRe.data(), workIm.data());
    return;
  }
  // The first pass must not write over its own input.
  std::copy_n(re, points, workRe.begin());
  std::copy_n(im, points, workIm.begin());
  run(stages, workRe.data(), workIm.data(), re, im, workRe.data(), workIm.data());
}

void CDSPFFT::buildRealTwiddles() {
  const std::int32_t count = points / kRadix + 1;
  realTwRe.resize(static_cast<std::size_t>(count));
  realTwIm.resize(static_cast<std::size_t>(count));
  for (std::int32_t k = 0; k < count; ++k) {
    const double angle = -2.0 * std::numbers::pi * k / points;
    realTwRe[static_cast<std::size_t>(k)] = std::cos(angle);
    realTwIm[static_cast<std::size_t>(k)] = std::sin(angle);
  }
}

void CDSPFFT::forward(double* re, double* im) noexcept {
  full.runInPlace(kernels, re, im);
}

// Swapping real and imaginary parts before and after a forward transform
// gives the inverse one: swap(z) = i conj(z).
void CDSPFFT::inverse(double* re, double* im) noexcept {
  full.runInPlace(kernels, im, re);
}

void CDSPFFT::forwardReal(const double* in, double* re, double* im) noexcept {
  const std::int32_t halfSize = points / 2;
  // The samples start where the passes end in re and im with no copy.
  double* startRe = half.oddPasses() ? half.workRe.data() : re;
  double* startIm = half.oddPasses() ? half.workIm.data() : im;
  kernels.unzip(in, startRe, startIm, halfSize);
  half.run(kernels, startRe, startIm, re, im, half.workRe.data(), half.workIm.data());
  const double dc = re[0] + im[0];
  const double nyquist = re[0] - im[0];
  re[0] = dc;
  im[0] = nyquist;
  kernels.splitReal(re, im, realTwRe.data(), realTwIm.data(), halfSize);
}

void CDSPFFT::inverseReal(double* re, double* im, double* out) noexcept {
  const std::int32_t halfSize = points / 2;
  const double dc = re[0];
  const double nyquist = im[0];
  re[0] = dc + nyquist;
  im[0] = dc - nyquist;
  kernels.joinReal(re, im, realTwRe.data(), realTwIm.data(), halfSize);
  // The inverse by swapping real and imaginary parts (see inverse()); the
  // spectrum serves as the scratch buffer, so that nothing is copied.
  const bool odd = half.oddPasses();
  double* endRe = odd ? half.workRe.data() : re;
  double* endIm = odd ? half.workIm.data() : im;
  double* scratchRe = odd ? re : half.workRe.data();
  double* scratchIm = odd ? im : half.workIm.data();
  half.run(kernels, im, re, endIm, endRe, scratchIm, scratchRe);
  kernels.zip(endRe, endIm, out, halfSize);
}

}  // namespace qln

#include "Audio/CDSPKernels.h"

#include <iterator>

#include "Core/CCpuFeatures.h"

// The vectorised variant is compiled for AVX2 alone, without FMA, so that the
// compiler cannot fuse a x + b into one rounding; CCpuFeatures still asks for
// both, the pair the capability query offers. MSVC accepts AVX intrinsics
// without a target attribute.
#if defined(__GNUC__) && defined(__x86_64__)
#define QLN_KERNELS_AVX2 1
#define QLN_TARGET_AVX2 __attribute__((target("avx2")))
#elif defined(_MSC_VER) && defined(_M_X64)
#define QLN_KERNELS_AVX2 1
#define QLN_TARGET_AVX2
#endif

#ifdef QLN_KERNELS_AVX2
#include <immintrin.h>
#endif

namespace qln {

namespace {

void scaleOffsetPlain(const double* x, double* y, double a, double b, std::int32_t n) noexcept {
  for (std::int32_t i = 0; i < n; ++i) y[i] = a * x[i] + b;
}

void accumulatePlain(const double* x, double* y, std::int32_t n) noexcept {
  for (std::int32_t i = 0; i < n; ++i) y[i] += x[i];
}

#ifdef QLN_KERNELS_AVX2

// Doubles in one 256-bit register.
constexpr std::int32_t kAvxLanes = 4;

// Each register is loaded whole before it is stored, so x == y is safe.
QLN_TARGET_AVX2 void scaleOffsetAvx2(const double* x, double* y, double a, double b,
                                     std::int32_t n) noexcept {
  const __m256d scale = _mm256_set1_pd(a);
  const __m256d offset = _mm256_set1_pd(b);
  std::int32_t i = 0;
  for (; i + kAvxLanes <= n; i += kAvxLanes) {
    const __m256d product = _mm256_mul_pd(scale, _mm256_loadu_pd(x + i));
    _mm256_storeu_pd(y + i, _mm256_add_pd(product, offset));
  }
  for (; i < n; ++i) y[i] = a * x[i] + b;
}

QLN_TARGET_AVX2 void accumulateAvx2(const double* x, double* y, std::int32_t n) noexcept {
  std::int32_t i = 0;
  for (; i + kAvxLanes <= n; i += kAvxLanes) {
    _mm256_storeu_pd(y + i, _mm256_add_pd(_mm256_loadu_pd(y + i), _mm256_loadu_pd(x + i)));
  }
  for (; i < n; ++i) y[i] += x[i];
}

#endif

// Ordered from the portable variant to the most capable one.
constexpr CDSPKernels::CVariant kVariants[] = {
    {"plain", scaleOffsetPlain, accumulatePlain},
#ifdef QLN_KERNELS_AVX2
    {"avx2", scaleOffsetAvx2, accumulateAvx2},
#endif
};

const CDSPKernels::CVariant& chosenVariant() {
  static const CDSPKernels::CVariant& chosen = CDSPKernels::variants().back();
  return chosen;
}

}  // namespace

void CDSPKernels::scaleOffset(const double* x, double* y, double a, double b,
                              std::int32_t n) noexcept {
  chosenVariant().scaleOffset(x, y, a, b, n);
}

void CDSPKernels::accumulate(const double* x, double* y, std::int32_t n) noexcept {
  chosenVariant().accumulate(x, y, n);
}

std::span<const CDSPKernels::CVariant> CDSPKernels::variants() {
  static const std::span<const CVariant> usable(
      kVariants, CCpuFeatures::hasAvx2Fma() ? std::size(kVariants) : 1);
  return usable;
}

}  // namespace qln

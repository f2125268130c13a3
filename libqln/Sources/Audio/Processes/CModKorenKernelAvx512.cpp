// The triode kernel for processors with AVX-512 (foundation and the
// doubleword/quadword set), eight samples at a time. This file alone is
// compiled for that instruction set (see libqln/CMakeLists.txt);
// CModKorenKernel calls it only where the processor has it.
#include <immintrin.h>

// GCC's AVX-512 intrinsics start some results from a register left undefined
// on purpose, which its flow analysis then reports once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "Audio/Processes/CModKorenKernelBuilds.h"
#include "Audio/Processes/CModKorenLanes.h"

namespace qln {

namespace {

struct CAvx512 {
  using CVec = __m512d;
  using CMask = __mmask8;
  static constexpr int kLanes = 8;
  static constexpr CMask kAllLanes = 0xFF;
  static constexpr int kMantissaBits = 52;

  static CVec set(double x) { return _mm512_set1_pd(x); }
  static CVec add(CVec a, CVec b) { return _mm512_add_pd(a, b); }
  static CVec sub(CVec a, CVec b) { return _mm512_sub_pd(a, b); }
  static CVec mul(CVec a, CVec b) { return _mm512_mul_pd(a, b); }
  static CVec div(CVec a, CVec b) { return _mm512_div_pd(a, b); }
  static CVec sqrt(CVec a) { return _mm512_sqrt_pd(a); }
  static CVec min(CVec a, CVec b) { return _mm512_min_pd(a, b); }
  static CVec max(CVec a, CVec b) { return _mm512_max_pd(a, b); }
  static CVec fma(CVec a, CVec b, CVec c) { return _mm512_fmadd_pd(a, b, c); }
  static CVec fnma(CVec a, CVec b, CVec c) { return _mm512_fnmadd_pd(a, b, c); }
  static CVec fms(CVec a, CVec b, CVec c) { return _mm512_fmsub_pd(a, b, c); }
  static CVec roundNearest(CVec a) {
    return _mm512_roundscale_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  }

  static CMask less(CVec a, CVec b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static CMask lessEqual(CVec a, CVec b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  static CMask greater(CVec a, CVec b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
  static CMask greaterEqual(CVec a, CVec b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
  static CVec select(CMask mask, CVec ifTrue, CVec ifFalse) {
    return _mm512_mask_blend_pd(mask, ifFalse, ifTrue);
  }
  static CVec keep(CMask mask, CVec a) { return _mm512_maskz_mov_pd(mask, a); }
  static bool any(CMask mask) { return mask != 0; }
  static bool all(CMask mask) { return mask == kAllLanes; }

  static CVec load(const double* from) { return _mm512_load_pd(from); }
  static void store(double* to, CVec a) { _mm512_store_pd(to, a); }
  static CMask firstLanes(int count) {
    return count >= kLanes ? kAllLanes : static_cast<CMask>((1u << count) - 1u);
  }
  static CVec loadPartial(const double* from, int count) {
    return _mm512_maskz_loadu_pd(firstLanes(count), from);
  }
  static void storePartial(double* to, CVec a, int count) {
    _mm512_mask_storeu_pd(to, firstLanes(count), a);
  }

  // 2^n scaled straight from the exponent field of n.
  static CVec powerOfTwo(CVec n) { return _mm512_scalef_pd(set(1.0), n); }
  static CVec exponent(CVec x) { return _mm512_getexp_pd(x); }
  static CVec mantissa(CVec x) {
    return _mm512_getmant_pd(x, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src);
  }
};

}  // namespace

void processKorenAvx512(const CModKorenCoefficients& coefficients, const double* port0,
                        const double* port1, double* out, int n) noexcept {
  CModKorenLanes<CAvx512>::process(coefficients, port0, port1, out, n);
}

}  // namespace qln

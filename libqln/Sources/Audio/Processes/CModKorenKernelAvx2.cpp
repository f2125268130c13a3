// The triode kernel for processors with AVX2 and FMA, four samples at a
// time. This file alone is compiled for that instruction set (see
// libqln/CMakeLists.txt); CModKorenKernel calls it only where the processor
// has it.
#include <immintrin.h>

#include <cstdint>

#include "Audio/Processes/CModKorenKernelBuilds.h"
#include "Audio/Processes/CModKorenLanes.h"

namespace qln {

namespace {

// The lane type V that CModKorenLanes needs, with four doubles per __m256d. A mask is a full
// vector whose lanes are all ones or all zeros, as _mm256_cmp_pd produces.
struct CAvx2 {
  using CVec = __m256d;
  using CMask = __m256d;
  static constexpr int kLanes = 4;
  // 15, the value movemask gives when the sign bits of all four lanes are set.
  static constexpr int kAllLanes = (1 << kLanes) - 1;
  static constexpr int kExponentBias = 1023;
  static constexpr int kMantissaBits = 52;
  static constexpr std::int64_t kMantissaMask = 0x000FFFFFFFFFFFFFLL;
  static constexpr std::int64_t kOneBits = 0x3FF0000000000000LL;
  // 2^52: an integer below 2^52 in the low mantissa bits reads as 2^52 + it.
  static constexpr double kTwoPow52 = 4503599627370496.0;
  // 1.5 * 2^52: adding it to an integral double puts the integer, negative
  // ones too, into the low mantissa bits.
  static constexpr double kIntegerShifter = 6755399441055744.0;

  static CVec set(double x) { return _mm256_set1_pd(x); }
  static CVec add(CVec a, CVec b) { return _mm256_add_pd(a, b); }
  static CVec sub(CVec a, CVec b) { return _mm256_sub_pd(a, b); }
  static CVec mul(CVec a, CVec b) { return _mm256_mul_pd(a, b); }
  static CVec div(CVec a, CVec b) { return _mm256_div_pd(a, b); }
  static CVec sqrt(CVec a) { return _mm256_sqrt_pd(a); }
  static CVec min(CVec a, CVec b) { return _mm256_min_pd(a, b); }
  static CVec max(CVec a, CVec b) { return _mm256_max_pd(a, b); }
  static CVec fma(CVec a, CVec b, CVec c) { return _mm256_fmadd_pd(a, b, c); }
  static CVec fnma(CVec a, CVec b, CVec c) { return _mm256_fnmadd_pd(a, b, c); }
  static CVec fms(CVec a, CVec b, CVec c) { return _mm256_fmsub_pd(a, b, c); }
  // Ties go to even, and no exception flag is raised.
  static CVec roundNearest(CVec a) {
    return _mm256_round_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  }

  static CMask less(CVec a, CVec b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static CMask lessEqual(CVec a, CVec b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  static CMask greater(CVec a, CVec b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  static CMask greaterEqual(CVec a, CVec b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
  // blendv chooses by each lane's sign bit, so an all-ones mask lane takes ifTrue.
  static CVec select(CMask mask, CVec ifTrue, CVec ifFalse) {
    return _mm256_blendv_pd(ifFalse, ifTrue, mask);
  }
  // ANDing with the mask zeroes the cleared lanes, which is what keep requires.
  static CVec keep(CMask mask, CVec a) { return _mm256_and_pd(mask, a); }
  static bool any(CMask mask) { return _mm256_movemask_pd(mask) != 0; }
  static bool all(CMask mask) { return _mm256_movemask_pd(mask) == kAllLanes; }

  // Needs 32-byte alignment; CChunk aligns its arrays to sizeof(__m256d).
  static CVec load(const double* from) { return _mm256_load_pd(from); }
  static void store(double* to, CVec a) { _mm256_store_pd(to, a); }
  // Lanes below `count` set: each lane compares its index with count.
  static __m256i firstLanes(int count) {
    // For count 2, lanes 0 and 1 compare 2 > 0 and 2 > 1 and are set, while lanes 2 and 3 stay
    // clear.
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(count), _mm256_setr_epi64x(0, 1, 2, 3));
  }
  static CVec loadPartial(const double* from, int count) {
    // maskload reads only the set lanes and gives 0 in the others, so a short tail never reads
    // past the end.
    if (count >= kLanes) return _mm256_loadu_pd(from);
    return _mm256_maskload_pd(from, firstLanes(count));
  }
  static void storePartial(double* to, CVec a, int count) {
    if (count >= kLanes) {
      _mm256_storeu_pd(to, a);
      return;
    }
    // Lanes past count are left unwritten in memory.
    _mm256_maskstore_pd(to, firstLanes(count), a);
  }

  // Adding 1023 + 1.5 * 2^52 puts n + 1023 in the low mantissa bits. The shift moves its low 12
  // bits into the sign and exponent field. For n = 3 the field is 1026, giving 8. Over [-1022,
  // 1023] the field stays in [1, 2046] and the sign stays 0.
  static CVec powerOfTwo(CVec n) {
    const __m256d biased = _mm256_add_pd(n, set(kExponentBias + kIntegerShifter));
    return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(biased), kMantissaBits));
  }
  static CVec exponent(CVec x) {
    // x is positive, so after the shift only the biased exponent remains. OR into 2^52 reads it as
    // 2^52 + field. For x = 8 the result is 1026 - 1023 = 3.
    const __m256i exponentBits = _mm256_srli_epi64(_mm256_castpd_si256(x), kMantissaBits);
    const __m256d biased = _mm256_or_pd(_mm256_castsi256_pd(exponentBits), set(kTwoPow52));
    return _mm256_sub_pd(biased, set(kTwoPow52 + kExponentBias));
  }
  static CVec mantissa(CVec x) {
    const __m256i bits = _mm256_castpd_si256(x);
    // Keeps the 52 fraction bits under the exponent of 1.0. For x = 12 this gives 1.5, in [1, 2).
    return _mm256_castsi256_pd(_mm256_or_si256(
        _mm256_and_si256(bits, _mm256_set1_epi64x(kMantissaMask)), _mm256_set1_epi64x(kOneBits)));
  }
};

}  // namespace

void processKorenAvx2Fma(const CModKorenCoefficients& coefficients, const double* port0,
                         const double* port1, double* out, int n) noexcept {
  // Instantiated only with this file's internal-linkage CAvx2, so the AVX2 code stays in this
  // translation unit.
  CModKorenLanes<CAvx2>::process(coefficients, port0, port1, out, n);
}

}  // namespace qln

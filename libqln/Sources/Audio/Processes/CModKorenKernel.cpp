#include "Audio/Processes/CModKorenKernel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>

#include "Core/CCpuFeatures.h"

#if defined(__x86_64__) || defined(_M_X64)
#define QLN_KOREN_AVX2_BUILD 1
#include <immintrin.h>
// GCC and clang compile the AVX2 build for its own functions only, so the
// library still runs on baseline x86-64; MSVC accepts the intrinsics anywhere.
#if defined(__GNUC__) || defined(__clang__)
#define QLN_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
#else
#define QLN_TARGET_AVX2_FMA
#endif
#else
#define QLN_KOREN_AVX2_BUILD 0
#endif

namespace qln {

namespace {

// Keeps the envelope, and so the divisions by it, away from zero for silence.
constexpr double kEnvelopeOffset = 1e-20;
// "Lvl.dep": envelopes below full scale are not scaled up to it.
constexpr double kFullScale = 1.0;
// The knee of the plate-voltage floor in units of the floor.
constexpr double kKneeInFloors = CModKorenKernel::kPlateKnee / CModKorenKernel::kPlateFloor;

void processBaseline(const CModKorenCoefficients& c, const double* port0, const double* port1,
                     double* out, int n) noexcept {
  for (int i = 0; i < n; ++i) {
    const double a = port0[i];
    const double b = port1[i];
    double r = std::sqrt(a * a + b * b) + kEnvelopeOffset;
    if (c.levelDependent) r = std::max(kFullScale, r);
    const double vp = c.vBias + a * c.voltageAmplitude / r;
    const double ip = c.midCurrent + b * c.currentAmplitude / r;
    out[i] = r * c.outputScale * (CModKorenKernel::gridVoltage(c, vp, ip) - c.quiescentGrid);
  }
}

#if QLN_KOREN_AVX2_BUILD

namespace avx2 {

constexpr int kLanes = 4;
constexpr int kAllLanes = (1 << kLanes) - 1;

// 1 / k! for k = 0 to 13: e^r to degree 13 leaves under 5e-18 relative for
// |r| <= ln 2 / 2, and from k = 1 on they give expm1(z) / z to degree 12,
// under 2e-19 relative for 0 < z <= 0.25.
constexpr std::size_t kExpTerms = 14;
constexpr std::array<double, kExpTerms> kExpSeries = [] {
  std::array<double, kExpTerms> series{};
  double factorial = 1.0;
  for (std::size_t k = 0; k < kExpTerms; ++k) {
    if (k > 0) factorial *= static_cast<double>(k);
    series[k] = 1.0 / factorial;
  }
  return series;
}();
constexpr std::size_t kExpm1Terms = kExpTerms - 1;

// 1 / (2j + 1) for j = 0 to 10: atanh(s) / s as a polynomial in s^2, under
// 1e-17 relative for |s| <= 3 - 2 sqrt(2).
constexpr std::size_t kAtanhTerms = 11;
constexpr std::array<double, kAtanhTerms> kAtanhSeries = [] {
  std::array<double, kAtanhTerms> series{};
  for (std::size_t j = 0; j < kAtanhTerms; ++j) series[j] = 1.0 / static_cast<double>(2 * j + 1);
  return series;
}();

// ln 2 split so that n * kLn2High is exact for |n| < 2^21 (fdlibm's split).
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kLog2e = 1.44269504088896338700e+00;
// Arguments whose power of two stays a normal number; below, e^x is 0.
constexpr double kExpLowest = -708.0;
constexpr double kExpHighest = 709.0;
constexpr double kExponentBias = 1023.0;
constexpr int kMantissaBits = 52;
// 2^52: an integer below 2^52 in its low mantissa bits reads as 2^52 + integer.
constexpr double kTwoPow52 = 4503599627370496.0;
// 1.5 * 2^52: adding it to an integer-valued double puts the integer into the
// low mantissa bits, for negative integers too.
constexpr double kIntegerShifter = 6755399441055744.0;
constexpr long long kMantissaMask = 0x000FFFFFFFFFFFFFLL;
constexpr long long kOneBits = 0x3FF0000000000000LL;
constexpr double kSqrt2 = 1.41421356237309504880;

struct CLanes {
  __m256d kG1, kP, kVB, vBias, inverseMu, inverseX, inverseKP;
  __m256d midCurrent, currentAmplitude, voltageAmplitude, outputScale, quiescentGrid;
};

QLN_TARGET_AVX2_FMA inline __m256d broadcast(double value) {
  return _mm256_set1_pd(value);
}

QLN_TARGET_AVX2_FMA inline bool anyLane(__m256d mask) {
  return _mm256_movemask_pd(mask) != 0;
}

QLN_TARGET_AVX2_FMA inline bool allLanes(__m256d mask) {
  return _mm256_movemask_pd(mask) == kAllLanes;
}

// Sum of c[k] x^k for k < kCount by Estrin's scheme, from powers[j] = x^(2^j):
// the lower half plus x^half times the upper half, recursively, so that the
// dependency chain grows with log2(kCount) rather than kCount.
template <std::size_t kCount>
QLN_TARGET_AVX2_FMA inline __m256d estrin(const double* c, const __m256d* powers) {
  if constexpr (kCount == 1) {
    return broadcast(c[0]);
  } else {
    constexpr std::size_t half = std::bit_floor(kCount - 1);
    return _mm256_fmadd_pd(estrin<kCount - half>(c + half, powers), powers[std::countr_zero(half)],
                           estrin<half>(c, powers));
  }
}

template <std::size_t kCount>
QLN_TARGET_AVX2_FMA inline __m256d polynomial(const double* c, __m256d x) {
  constexpr std::size_t kPowers = 4;
  static_assert(kCount <= (std::size_t{1} << kPowers));
  __m256d powers[kPowers] = {x};
  for (std::size_t j = 1; j < kPowers; ++j) powers[j] = _mm256_mul_pd(powers[j - 1], powers[j - 1]);
  return estrin<kCount>(c, powers);
}

// The reduction x = n ln 2 + r with |r| <= ln 2 / 2 (W. J. Cody and W. Waite,
// "Software Manual for the Elementary Functions", 1980), e^r by its Taylor
// series, and 2^n written straight into the exponent bits.
QLN_TARGET_AVX2_FMA inline __m256d exp(__m256d x) {
  const __m256d clamped =
      _mm256_min_pd(_mm256_max_pd(x, broadcast(kExpLowest)), broadcast(kExpHighest));
  const __m256d n = _mm256_round_pd(_mm256_mul_pd(clamped, broadcast(kLog2e)),
                                    _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m256d r = _mm256_fnmadd_pd(n, broadcast(kLn2High), clamped);
  r = _mm256_fnmadd_pd(n, broadcast(kLn2Low), r);
  const __m256d series = polynomial<kExpTerms>(kExpSeries.data(), r);
  const __m256d biased = _mm256_add_pd(n, broadcast(kExponentBias + kIntegerShifter));
  const __m256d power =
      _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(biased), kMantissaBits));
  const __m256d inRange = _mm256_cmp_pd(x, broadcast(kExpLowest), _CMP_GE_OQ);
  return _mm256_and_pd(_mm256_mul_pd(series, power), inRange);
}

// For positive normal x: x = 2^k m with m in [sqrt(1/2), sqrt(2)), and
// log m = 2 atanh(s) with s = (m - 1) / (m + 1), so |s| <= 3 - 2 sqrt(2)
// (the reduction of Cody and Waite, as fdlibm's log uses it).
QLN_TARGET_AVX2_FMA inline __m256d log(__m256d x) {
  const __m256i bits = _mm256_castpd_si256(x);
  const __m256d twoPow52 = broadcast(kTwoPow52);
  const __m256i exponentBits = _mm256_srli_epi64(bits, kMantissaBits);
  __m256d k = _mm256_sub_pd(
      _mm256_castsi256_pd(_mm256_or_si256(exponentBits, _mm256_castpd_si256(twoPow52))),
      broadcast(kTwoPow52 + kExponentBias));
  __m256d m = _mm256_castsi256_pd(_mm256_or_si256(
      _mm256_and_si256(bits, _mm256_set1_epi64x(kMantissaMask)), _mm256_set1_epi64x(kOneBits)));
  const __m256d one = broadcast(1.0);
  const __m256d high = _mm256_cmp_pd(m, broadcast(kSqrt2), _CMP_GT_OQ);
  m = _mm256_blendv_pd(m, _mm256_mul_pd(m, broadcast(0.5)), high);
  k = _mm256_add_pd(k, _mm256_and_pd(high, one));
  const __m256d f = _mm256_sub_pd(m, one);
  const __m256d s = _mm256_div_pd(f, _mm256_add_pd(f, broadcast(2.0)));
  const __m256d halfLogM =
      _mm256_mul_pd(s, polynomial<kAtanhTerms>(kAtanhSeries.data(), _mm256_mul_pd(s, s)));
  const __m256d logM = _mm256_add_pd(halfLogM, halfLogM);
  return _mm256_fmadd_pd(k, broadcast(kLn2High), _mm256_fmadd_pd(k, broadcast(kLn2Low), logM));
}

// Both forms of CModKorenKernel::logExpm1; for z up to the switch the product
// z * (expm1(z) / z) stands for expm1.
QLN_TARGET_AVX2_FMA inline __m256d logExpm1(__m256d z) {
  const __m256d large = _mm256_cmp_pd(z, broadcast(CModKorenKernel::kLogExpm1Switch), _CMP_GT_OQ);
  const __m256d zero = _mm256_setzero_pd();
  __m256d argument = _mm256_sub_pd(broadcast(1.0), exp(_mm256_sub_pd(zero, z)));
  if (!allLanes(large)) {
    const __m256d small = _mm256_mul_pd(z, polynomial<kExpm1Terms>(kExpSeries.data() + 1, z));
    argument = _mm256_blendv_pd(small, argument, large);
  }
  return _mm256_add_pd(log(argument), _mm256_and_pd(large, z));
}

QLN_TARGET_AVX2_FMA inline __m256d flooredPlateVoltage(__m256d vp) {
  const __m256d below = _mm256_cmp_pd(vp, broadcast(CModKorenKernel::kPlateKnee), _CMP_LT_OQ);
  if (!anyLane(below)) return vp;
  const __m256d floorVolts = broadcast(CModKorenKernel::kPlateFloor);
  const __m256d rise = exp(
      _mm256_fmsub_pd(vp, broadcast(1.0 / CModKorenKernel::kPlateFloor), broadcast(kKneeInFloors)));
  return _mm256_blendv_pd(vp, _mm256_fmadd_pd(floorVolts, rise, floorVolts), below);
}

QLN_TARGET_AVX2_FMA CLanes broadcastAll(const CModKorenCoefficients& c) {
  return {broadcast(c.kG1),
          broadcast(c.kP),
          broadcast(c.kVB),
          broadcast(c.vBias),
          broadcast(c.inverseMu),
          broadcast(c.inverseX),
          broadcast(c.inverseKP),
          broadcast(c.midCurrent),
          broadcast(c.currentAmplitude),
          broadcast(c.voltageAmplitude),
          broadcast(c.outputScale),
          broadcast(c.quiescentGrid)};
}

// Loads `count` samples, all four lanes once count reaches 4; the lanes of a
// last partial vector are zero.
QLN_TARGET_AVX2_FMA inline __m256d load(const double* from, int count) {
  if (count >= kLanes) return _mm256_loadu_pd(from);
  alignas(32) double padded[kLanes] = {};
  std::copy(from, from + count, padded);
  return _mm256_load_pd(padded);
}

QLN_TARGET_AVX2_FMA inline void store(double* to, __m256d value, int count) {
  if (count >= kLanes) {
    _mm256_storeu_pd(to, value);
    return;
  }
  alignas(32) double lanes[kLanes];
  _mm256_store_pd(lanes, value);
  std::copy(lanes, lanes + count, to);
}

// A chunk of samples on its way through the three stages below. Each stage is
// one long chain of dependent operations per vector; running a stage over the
// whole chunk before the next lets the chains of neighbouring vectors overlap
// in the processor, where one chain through all stages would stall it.
struct CChunk {
  static constexpr int kLength = 64;
  alignas(32) double outputFactor[kLength];
  alignas(32) double plate[kLength];
  alignas(32) double logCurrent[kLength];
  alignas(32) double exponent[kLength];
};

// The plate point of each sample, floored, and log(Ip kG1).
QLN_TARGET_AVX2_FMA void platePointStage(const CLanes& c, bool levelDependent, const double* port0,
                                         const double* port1, int count, CChunk& chunk) {
  for (int i = 0; i < count; i += kLanes) {
    const __m256d a = load(port0 + i, count - i);
    const __m256d b = load(port1 + i, count - i);
    __m256d r = _mm256_add_pd(_mm256_sqrt_pd(_mm256_fmadd_pd(a, a, _mm256_mul_pd(b, b))),
                              broadcast(kEnvelopeOffset));
    if (levelDependent) r = _mm256_max_pd(r, broadcast(kFullScale));
    const __m256d inverseR = _mm256_div_pd(broadcast(1.0), r);
    const __m256d vp = _mm256_fmadd_pd(_mm256_mul_pd(a, c.voltageAmplitude), inverseR, c.vBias);
    const __m256d ip =
        _mm256_fmadd_pd(_mm256_mul_pd(b, c.currentAmplitude), inverseR, c.midCurrent);
    const __m256d nonPositive = _mm256_cmp_pd(ip, _mm256_setzero_pd(), _CMP_LE_OQ);
    const __m256d current =
        _mm256_blendv_pd(ip, broadcast(CModKorenKernel::kLeastCurrent), nonPositive);
    _mm256_store_pd(chunk.outputFactor + i, _mm256_mul_pd(r, c.outputScale));
    _mm256_store_pd(chunk.plate + i, flooredPlateVoltage(vp));
    _mm256_store_pd(chunk.logCurrent + i, log(_mm256_mul_pd(current, c.kG1)));
  }
}

// z = kP E / Vp with E = (Ip kG1)^(1/x).
QLN_TARGET_AVX2_FMA void exponentStage(const CLanes& c, int count, CChunk& chunk) {
  for (int i = 0; i < count; i += kLanes) {
    const __m256d e = exp(_mm256_mul_pd(_mm256_load_pd(chunk.logCurrent + i), c.inverseX));
    _mm256_store_pd(chunk.exponent + i,
                    _mm256_div_pd(_mm256_mul_pd(c.kP, e), _mm256_load_pd(chunk.plate + i)));
  }
}

// The grid voltage and the output.
QLN_TARGET_AVX2_FMA void gridStage(const CLanes& c, int count, const CChunk& chunk, double* out) {
  for (int i = 0; i < count; i += kLanes) {
    const __m256d plate = _mm256_load_pd(chunk.plate + i);
    const __m256d a = logExpm1(_mm256_load_pd(chunk.exponent + i));
    const __m256d grid = _mm256_mul_pd(_mm256_fmsub_pd(a, c.inverseKP, c.inverseMu),
                                       _mm256_sqrt_pd(_mm256_fmadd_pd(plate, plate, c.kVB)));
    const __m256d y =
        _mm256_mul_pd(_mm256_load_pd(chunk.outputFactor + i), _mm256_sub_pd(grid, c.quiescentGrid));
    store(out + i, y, count - i);
  }
}

QLN_TARGET_AVX2_FMA void process(const CModKorenCoefficients& coefficients, const double* port0,
                                 const double* port1, double* out, int n) noexcept {
  const CLanes c = broadcastAll(coefficients);
  CChunk chunk;
  for (int start = 0; start < n; start += CChunk::kLength) {
    const int count = std::min(CChunk::kLength, n - start);
    platePointStage(c, coefficients.levelDependent, port0 + start, port1 + start, count, chunk);
    exponentStage(c, count, chunk);
    gridStage(c, count, chunk, out + start);
  }
}

}  // namespace avx2

#endif

}  // namespace

CModKorenKernel::CBuild CModKorenKernel::bestBuild() {
  return runsHere(CBuild::kAvx2Fma) ? CBuild::kAvx2Fma : CBuild::kBaseline;
}

bool CModKorenKernel::runsHere(CBuild build) {
  return build == CBuild::kBaseline || (QLN_KOREN_AVX2_BUILD && CCpuFeatures::hasAvx2Fma());
}

CModKorenKernel::CModKorenKernel(CBuild build) : routine(processBaseline) {
#if QLN_KOREN_AVX2_BUILD
  if (build == CBuild::kAvx2Fma && runsHere(build)) routine = avx2::process;
#else
  static_cast<void>(build);
#endif
}

void CModKorenKernel::process(const CModKorenCoefficients& coefficients, const double* port0,
                              const double* port1, double* out, int n) const noexcept {
  routine(coefficients, port0, port1, out, n);
}

double CModKorenKernel::gridVoltage(const CModKorenCoefficients& coefficients, double vp,
                                    double ip) noexcept {
  const double plate = flooredPlateVoltage(vp);
  const double current = ip <= 0.0 ? kLeastCurrent : ip;
  // (Ip kG1)^(1/x)
  const double e = std::exp(std::log(current * coefficients.kG1) * coefficients.inverseX);
  const double a = logExpm1(coefficients.kP * e / plate);
  return (a * coefficients.inverseKP - coefficients.inverseMu) *
         std::sqrt(plate * plate + coefficients.kVB);
}

double CModKorenKernel::flooredPlateVoltage(double vp) noexcept {
  if (vp >= kPlateKnee) return vp;
  return kPlateFloor * (1.0 + std::exp(vp / kPlateFloor - kKneeInFloors));
}

double CModKorenKernel::logExpm1(double z) noexcept {
  if (z > kLogExpm1Switch) return z + std::log1p(-std::exp(-z));
  return std::log(std::expm1(z));
}

}  // namespace qln

#pragma once

#include <bit>
#include <cstddef>

#include "Audio/Processes/CModKorenCoefficients.h"
#include "Audio/Processes/CModKorenKernel.h"

namespace qln {

// The triode kernel of CModKorenKernel taken several samples at a time, with
// exp and log of its own, written once over a lane type V that one source
// file per instruction set supplies. Only those files include this header:
// they are compiled for their instruction set, so every function here must
// stay inline in them and be instantiated with a V of internal linkage, so
// that no copy built for a wider instruction set can stand in for a function
// the rest of the library calls.
//
// V provides, for its register type V::CVec of V::kLanes doubles and its
// comparison mask V::CMask:
//   set(x), add, sub, mul, div, sqrt, min, max, fma(a, b, c) = a b + c,
//   fnma(a, b, c) = c - a b, fms(a, b, c) = a b - c, roundNearest(x);
//   less, lessEqual, greater, greaterEqual -> CMask; select(mask, ifTrue,
//   ifFalse), keep(mask, x) (0 where the mask is clear), any(mask), all(mask);
//   load and store of an aligned vector, loadPartial and storePartial of the
//   first `count` lanes (all of them from kLanes on; the others read as 0 and
//   are not written);
//   powerOfTwo(n) = 2^n for integral n in [-1022, 1023];
//   exponent(x) and mantissa(x): x = 2^exponent(x) mantissa(x), mantissa in
//   [1, 2), for positive normal x.
template <class V>
struct CModKorenLanes {
  using CVec = typename V::CVec;
  static constexpr int kLanes = V::kLanes;

  // One channel's block of n samples, as CModKorenKernel::process.
  static void process(const CModKorenCoefficients& coefficients, const double* port0,
                      const double* port1, double* out, int n) noexcept {
    const CBroadcast c(coefficients);
    CChunk chunk;
    for (int start = 0; start < n; start += CChunk::kLength) {
      const int count = n - start < CChunk::kLength ? n - start : CChunk::kLength;
      platePointStage(c, coefficients.levelDependent, port0 + start, port1 + start, count, chunk);
      exponentStage(c, count, chunk);
      gridStage(c, count, chunk, out + start);
    }
  }

  // e^x to about 1 ulp; 0 below kExpLowest. The reduction x = n ln 2 + r
  // with |r| <= ln 2 / 2 (W. J. Cody and W. Waite, "Software Manual for the
  // Elementary Functions", 1980), e^r by its Taylor series, 2^n exact.
  static CVec exp(CVec x) noexcept {
    const CVec clamped = V::min(V::max(x, V::set(kExpLowest)), V::set(kExpHighest));
    const CVec n = V::roundNearest(V::mul(clamped, V::set(kLog2e)));
    CVec r = V::fnma(n, V::set(kLn2High), clamped);
    r = V::fnma(n, V::set(kLn2Low), r);
    const CVec series = polynomial<kExpTerms>(kSeries.exp, r);
    return V::keep(V::greaterEqual(x, V::set(kExpLowest)), V::mul(series, V::powerOfTwo(n)));
  }

  // log x to about 1 ulp for positive normal x: x = 2^k m with m in
  // [sqrt(1/2), sqrt(2)), and log m = 2 atanh(s) with s = (m - 1) / (m + 1),
  // so |s| <= 3 - 2 sqrt(2) (the reduction of Cody and Waite).
  static CVec log(CVec x) noexcept {
    CVec k = V::exponent(x);
    CVec m = V::mantissa(x);
    const auto high = V::greater(m, V::set(kSqrt2));
    m = V::select(high, V::mul(m, V::set(0.5)), m);
    k = V::select(high, V::add(k, V::set(1.0)), k);
    const CVec f = V::sub(m, V::set(1.0));
    const CVec s = V::div(f, V::add(f, V::set(2.0)));
    const CVec halfLogM = V::mul(s, polynomial<kAtanhTerms>(kSeries.atanh, V::mul(s, s)));
    const CVec logM = V::add(halfLogM, halfLogM);
    return V::fma(k, V::set(kLn2High), V::fma(k, V::set(kLn2Low), logM));
  }

  // Both forms of CModKorenKernel::logExpm1; up to the switch z (expm1(z) / z)
  // stands for expm1(z).
  static CVec logExpm1(CVec z) noexcept {
    const auto large = V::greater(z, V::set(CModKorenKernel::kLogExpm1Switch));
    CVec argument = V::sub(V::set(1.0), exp(V::sub(V::set(0.0), z)));
    if (!V::all(large)) {
      const CVec small = V::mul(z, polynomial<kExpm1Terms>(kSeries.exp + 1, z));
      argument = V::select(large, argument, small);
    }
    return V::add(log(argument), V::keep(large, z));
  }

  static CVec flooredPlateVoltage(CVec vp) noexcept {
    const auto below = V::less(vp, V::set(CModKorenKernel::kPlateKnee));
    if (!V::any(below)) return vp;
    const CVec floorVolts = V::set(CModKorenKernel::kPlateFloor);
    const CVec rise =
        exp(V::fms(vp, V::set(1.0 / CModKorenKernel::kPlateFloor), V::set(kKneeInFloors)));
    return V::select(below, V::fma(floorVolts, rise, floorVolts), vp);
  }

 private:
  static constexpr double kKneeInFloors =
      CModKorenKernel::kPlateKnee / CModKorenKernel::kPlateFloor;

  // 1 / k! for k = 0 to 13: e^r to degree 13 leaves under 5e-18 relative for
  // |r| <= ln 2 / 2, and from k = 1 on they give expm1(z) / z to degree 12,
  // under 2e-19 relative for 0 < z <= 0.25.
  static constexpr std::size_t kExpTerms = 14;
  static constexpr std::size_t kExpm1Terms = kExpTerms - 1;
  // 1 / (2j + 1) for j = 0 to 10: atanh(s) / s as a polynomial in s^2, under
  // 1e-17 relative for |s| <= 3 - 2 sqrt(2).
  static constexpr std::size_t kAtanhTerms = 11;

  struct CSeries {
    double exp[kExpTerms];
    double atanh[kAtanhTerms];
  };
  static constexpr CSeries makeSeries() {
    CSeries series{};
    double factorial = 1.0;
    for (std::size_t k = 0; k < kExpTerms; ++k) {
      if (k > 0) factorial *= static_cast<double>(k);
      series.exp[k] = 1.0 / factorial;
    }
    for (std::size_t j = 0; j < kAtanhTerms; ++j) {
      series.atanh[j] = 1.0 / static_cast<double>(2 * j + 1);
    }
    return series;
  }
  static constexpr CSeries kSeries = makeSeries();

  // ln 2 split so that n * kLn2High is exact for |n| < 2^21 (fdlibm's split).
  static constexpr double kLn2High = 6.93147180369123816490e-01;
  static constexpr double kLn2Low = 1.90821492927058770002e-10;
  static constexpr double kLog2e = 1.44269504088896338700e+00;
  static constexpr double kSqrt2 = 1.41421356237309504880;
  // Arguments whose power of two stays a normal number; below, e^x is 0.
  static constexpr double kExpLowest = -708.0;
  static constexpr double kExpHighest = 709.0;

  struct CBroadcast {
    explicit CBroadcast(const CModKorenCoefficients& c) noexcept
        : kG1(V::set(c.kG1)),
          kP(V::set(c.kP)),
          kVB(V::set(c.kVB)),
          vBias(V::set(c.vBias)),
          inverseMu(V::set(c.inverseMu)),
          inverseX(V::set(c.inverseX)),
          inverseKP(V::set(c.inverseKP)),
          midCurrent(V::set(c.midCurrent)),
          currentAmplitude(V::set(c.currentAmplitude)),
          voltageAmplitude(V::set(c.voltageAmplitude)),
          outputScale(V::set(c.outputScale)),
          quiescentGrid(V::set(c.quiescentGrid)) {}
    CVec kG1, kP, kVB, vBias, inverseMu, inverseX, inverseKP;
    CVec midCurrent, currentAmplitude, voltageAmplitude, outputScale, quiescentGrid;
  };

  // A chunk of samples on its way through the three stages below. Each stage
  // is one long chain of dependent operations per vector; running a stage
  // over the whole chunk before the next lets the chains of neighbouring
  // vectors overlap in the processor, where one chain through all stages
  // would stall it.
  struct CChunk {
    static constexpr int kLength = 64;
    static constexpr std::size_t kAlignment = sizeof(CVec);
    alignas(kAlignment) double outputFactor[kLength];
    alignas(kAlignment) double plate[kLength];
    alignas(kAlignment) double logCurrent[kLength];
    alignas(kAlignment) double exponent[kLength];
  };
  static_assert(CChunk::kLength % kLanes == 0);

  // Sum of c[k] x^k for k < kCount by Estrin's scheme, from powers[j] =
  // x^(2^j): the lower half plus x^half times the upper half, recursively, so
  // that the dependency chain grows with log2(kCount) rather than kCount.
  template <std::size_t kCount>
  static CVec estrin(const double* c, const CVec* powers) noexcept {
    if constexpr (kCount == 1) {
      return V::set(c[0]);
    } else {
      constexpr std::size_t half = std::bit_floor(kCount - 1);
      return V::fma(estrin<kCount - half>(c + half, powers), powers[std::countr_zero(half)],
                    estrin<half>(c, powers));
    }
  }

  template <std::size_t kCount>
  static CVec polynomial(const double* c, CVec x) noexcept {
    constexpr std::size_t kPowers = 4;
    static_assert(kCount <= (std::size_t{1} << kPowers));
    CVec powers[kPowers] = {x};
    for (std::size_t j = 1; j < kPowers; ++j) powers[j] = V::mul(powers[j - 1], powers[j - 1]);
    return estrin<kCount>(c, powers);
  }

  // The plate point of each sample, floored, and log(Ip kG1).
  static void platePointStage(const CBroadcast& c, bool levelDependent, const double* port0,
                              const double* port1, int count, CChunk& chunk) noexcept {
    for (int i = 0; i < count; i += kLanes) {
      const CVec a = V::loadPartial(port0 + i, count - i);
      const CVec b = V::loadPartial(port1 + i, count - i);
      CVec r =
          V::add(V::sqrt(V::fma(a, a, V::mul(b, b))), V::set(CModKorenKernel::kEnvelopeOffset));
      if (levelDependent) r = V::max(r, V::set(CModKorenKernel::kFullScale));
      const CVec vp = V::add(c.vBias, V::div(V::mul(a, c.voltageAmplitude), r));
      const CVec ip = V::add(c.midCurrent, V::div(V::mul(b, c.currentAmplitude), r));
      const CVec current =
          V::select(V::lessEqual(ip, V::set(0.0)), V::set(CModKorenKernel::kLeastCurrent), ip);
      V::store(chunk.outputFactor + i, V::mul(r, c.outputScale));
      V::store(chunk.plate + i, flooredPlateVoltage(vp));
      V::store(chunk.logCurrent + i, log(V::mul(current, c.kG1)));
    }
  }

  // z = kP E / Vp with E = (Ip kG1)^(1/x).
  static void exponentStage(const CBroadcast& c, int count, CChunk& chunk) noexcept {
    for (int i = 0; i < count; i += kLanes) {
      const CVec e = exp(V::mul(V::load(chunk.logCurrent + i), c.inverseX));
      V::store(chunk.exponent + i, V::div(V::mul(c.kP, e), V::load(chunk.plate + i)));
    }
  }

  // The grid voltage and the output.
  static void gridStage(const CBroadcast& c, int count, const CChunk& chunk, double* out) noexcept {
    for (int i = 0; i < count; i += kLanes) {
      const CVec plate = V::load(chunk.plate + i);
      const CVec a = logExpm1(V::load(chunk.exponent + i));
      const CVec grid =
          V::mul(V::fms(a, c.inverseKP, c.inverseMu), V::sqrt(V::fma(plate, plate, c.kVB)));
      V::storePartial(out + i,
                      V::mul(V::load(chunk.outputFactor + i), V::sub(grid, c.quiescentGrid)),
                      count - i);
    }
  }
};

}  // namespace qln

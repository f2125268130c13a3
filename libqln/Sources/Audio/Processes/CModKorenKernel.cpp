/*
 * Picks one build of the triode kernel at run time and holds the scalar baseline plus the scalar
 * helpers that the vector builds copy. bestBuild asks runsHere for AVX-512, then AVX2 with FMA.
 * runsHere needs both the compile-time flag and the processor's report. The constructor stores the
 * chosen routine as a function pointer, which process calls once per block. gridVoltage also
 * serves CModKorenCoefficients for the quiescent grid.
 */
#include "Audio/Processes/CModKorenKernel.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "Audio/Processes/CModKorenKernelBuilds.h"
#include "Core/CCpuFeatures.h"

namespace qln {

namespace {

#if defined(QLN_KOREN_AVX2)
// When the flag is absent these stay false, so runsHere never offers a build whose routine was not
// compiled.
constexpr bool kAvx2Compiled = true;
#else
constexpr bool kAvx2Compiled = false;
#endif
#if defined(QLN_KOREN_AVX512)
constexpr bool kAvx512Compiled = true;
#else
constexpr bool kAvx512Compiled = false;
#endif

// The knee of the plate-voltage floor in units of the floor.
constexpr double kKneeInFloors = CModKorenKernel::kPlateKnee / CModKorenKernel::kPlateFloor;

void processBaseline(const CModKorenCoefficients& c, const double* port0, const double* port1,
                     double* out, int n) noexcept {
  for (int i = 0; i < n; ++i) {
    const double a = port0[i];
    const double b = port1[i];
    double r = std::sqrt(a * a + b * b) + CModKorenKernel::kEnvelopeOffset;
    // With "Lvl.dep", quiet input keeps its size. For a = 0.1 and b = 0, r is raised to 1, so vp =
    // vBias + 0.1 voltageAmplitude. In "Omni", a / r = 1 and the full swing is used at any level.
    if (c.levelDependent) r = std::max(CModKorenKernel::kFullScale, r);
    const double vp = c.vBias + a * c.voltageAmplitude / r;
    const double ip = c.midCurrent + b * c.currentAmplitude / r;
    out[i] = r * c.outputScale * (CModKorenKernel::gridVoltage(c, vp, ip) - c.quiescentGrid);
  }
}

}  // namespace

CModKorenKernel::CBuild CModKorenKernel::bestBuild() {
  // Widest first, so the first build that runs is the fastest.
  for (const CBuild build : {CBuild::kAvx512, CBuild::kAvx2Fma}) {
    if (runsHere(build)) return build;
  }
  return CBuild::kBaseline;
}

bool CModKorenKernel::runsHere(CBuild build) {
  switch (build) {
    case CBuild::kBaseline:
      return true;
    case CBuild::kAvx2Fma:
      return kAvx2Compiled && CCpuFeatures::hasAvx2Fma();
    case CBuild::kAvx512:
      return kAvx512Compiled && CCpuFeatures::hasAvx512();
  }
  // Reached only for a value outside the three enumerators.
  return false;
}

CModKorenKernel::CModKorenKernel(CBuild build) : routine(processBaseline) {
  if (!runsHere(build)) return;
#if defined(QLN_KOREN_AVX2)
  if (build == CBuild::kAvx2Fma) routine = processKorenAvx2Fma;
#endif
#if defined(QLN_KOREN_AVX512)
  if (build == CBuild::kAvx512) routine = processKorenAvx512;
#endif
}

void CModKorenKernel::process(const CModKorenCoefficients& coefficients, const double* port0,
                              const double* port1, double* out, int n) const noexcept {
  routine(coefficients, port0, port1, out, n);
}

double CModKorenKernel::gridVoltage(const CModKorenCoefficients& coefficients, double vp,
                                    double ip) noexcept {
  const double plate = flooredPlateVoltage(vp);
  // Keeps the logarithm below finite.
  const double current = ip <= 0.0 ? kLeastCurrent : ip;
  // (Ip kG1)^(1/x)
  const double e = std::exp(std::log(current * coefficients.kG1) * coefficients.inverseX);
  const double a = logExpm1(coefficients.kP * e / plate);
  return (a * coefficients.inverseKP - coefficients.inverseMu) *
         std::sqrt(plate * plate + coefficients.kVB);
}

double CModKorenKernel::flooredPlateVoltage(double vp) noexcept {
  if (vp >= kPlateKnee) return vp;
  // For vp = 2 this is 1 (1 + e^0) = 2, meeting vp. For vp = 0 it is about 1.135. It tends to 1 as
  // vp falls.
  return kPlateFloor * (1.0 + std::exp(vp / kPlateFloor - kKneeInFloors));
}

double CModKorenKernel::logExpm1(double z) noexcept {
  // At the switch z = 0.25 both branches give the same function, so only rounding differs.
  if (z > kLogExpm1Switch) return z + std::log1p(-std::exp(-z));
  return std::log(std::expm1(z));
}

}  // namespace qln

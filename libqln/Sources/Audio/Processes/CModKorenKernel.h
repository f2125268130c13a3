#pragma once

#include "Audio/Processes/CModKorenCoefficients.h"

namespace qln {

// The triode module's computation for one channel: Koren's triode current
// law (N. Koren, "Improved vacuum tube models for SPICE simulations", Glass
// Audio, 1996) used backwards. Each sample pair (a, b) of ports 0 and 1 is a
// point of an ellipse round the quiescent point in the plate plane (plate
// voltage from a, plate current from b, both divided by the envelope r); the
// output is the grid voltage the inverted law gives for that point, less the
// quiescent grid voltage, times r and the output scale. Memoryless: no state
// between samples.
//
// Where the plain equations have no finite value:
// - Plate voltages below kPlateKnee are floored smoothly to
//   kPlateFloor * (1 + exp(vp / kPlateFloor - 2)), which meets vp with equal
//   value and slope at the knee and never drops below kPlateFloor. So Vp <= 0,
//   where the logarithm has no real value, and plate voltages near 0, where
//   the grid voltage grows without bound, both give finite output; Vp = 0
//   exactly needs no case of its own.
// - log(exp(z) - 1) is evaluated as z + log1p(-exp(-z)) above kLogExpm1Switch,
//   which cannot overflow, and as log(expm1(z)) up to it, which keeps full
//   precision for tiny z; both are the same function, so the output is
//   continuous across the switch.
// - Plate currents <= 0 become 1e-10 A.
// Within the parameters' ranges the output is finite at any input level
// short of overflow: only a / r and b / r reach the tube.
//
// Three builds compute the same formulas: the baseline, a scalar loop on the
// C library's exp and log, and two that take several samples at a time with
// polynomial exp and log of their own (about 1 ulp): four for processors with
// AVX2 and FMA, eight for AVX-512. Each vector build's output y agrees with
// the baseline's y0 within 1e-12 max(1, |y0|), full scale being 1: at every
// input and parameter value within the ranges and for inputs up to 4 times
// full scale.
class CModKorenKernel {
 public:
  enum class CBuild { kBaseline, kAvx2Fma, kAvx512 };

  static constexpr double kPlateFloor = 1.0;  // volts
  static constexpr double kPlateKnee = 2.0 * kPlateFloor;
  static constexpr double kLogExpm1Switch = 0.25;
  // Replaces a plate current <= 0, amperes.
  static constexpr double kLeastCurrent = 1e-10;
  // Added to the envelope r, keeping it and the divisions by it away from
  // zero for silence.
  static constexpr double kEnvelopeOffset = 1e-20;
  // "Lvl.dep": envelopes below full scale are not scaled up to it.
  static constexpr double kFullScale = 1.0;

  // The fastest build this processor runs, asked once. [any thread]
  static CBuild bestBuild();
  // The vector builds exist where the compiler targets their instruction set
  // (x86-64) and run where the processor has it. [any thread]
  static bool runsHere(CBuild build);

  // A build that does not run here gives the baseline. [any thread]
  explicit CModKorenKernel(CBuild build = bestBuild());

  // One channel's block of n samples. port1 may be port0 (port 1 not
  // connected); out may be either port but must not overlap them otherwise.
  // [audio thread]
  void process(const CModKorenCoefficients& coefficients, const double* port0, const double* port1,
               double* out, int n) const noexcept;

  // Grid voltage of the inverted current law at plate voltage vp (volts) and
  // plate current ip (amperes), with the limit handling above. [any thread]
  static double gridVoltage(const CModKorenCoefficients& coefficients, double vp,
                            double ip) noexcept;
  // vp with the smooth floor applied. [any thread]
  static double flooredPlateVoltage(double vp) noexcept;
  // log(exp(z) - 1) for z > 0. [any thread]
  static double logExpm1(double z) noexcept;

 private:
  using CRoutine = void (*)(const CModKorenCoefficients&, const double*, const double*, double*,
                            int) noexcept;

  CRoutine routine;
};

}  // namespace qln

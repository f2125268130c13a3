#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

#include "Audio/Filters/CAudioFilterFIRGen.h"

namespace qln::test {

// The response of `generator` for `params` at `sampleRate`, in storage sized
// by its own length query; empty when the generator refuses that storage.
inline std::vector<double> responseOf(const CAudioFilterFIRGen& generator,
                                      const CAudioFilterFIRParams& params, double sampleRate) {
  std::vector<double> taps(generator.responseLength(params, sampleRate));
  if (!generator.generateResponse(params, sampleRate, taps)) taps.clear();
  return taps;
}

// H(e^jw) of `taps` at `freq`, by direct evaluation of sum tap[k] e^(-jwk),
// with the delay of the centre tap taken out so that a linear-phase response
// is real (symmetric taps) or imaginary (antisymmetric taps).
inline std::complex<double> zeroPhaseResponseOf(const std::vector<double>& taps, double freq,
                                                double sampleRate) {
  const double w = 2.0 * std::numbers::pi * freq / sampleRate;
  const auto centre = static_cast<double>(taps.size() / 2);
  std::complex<double> sum = 0.0;
  for (std::size_t k = 0; k < taps.size(); ++k) {
    sum += taps[k] * std::polar(1.0, -w * (static_cast<double>(k) - centre));
  }
  return sum;
}

// The modified Bessel function I0 by its power series sum ((t/2)^2k / k!^2),
// summed until the terms no longer change the total.
inline double besselI0Series(double t) {
  const double quarterSquare = t * t / 4.0;
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; term > sum * 1e-18; ++k) {
    term *= quarterSquare / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

}  // namespace qln::test

#include "Audio/Filters/CAudioFilterFIRLPGen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "Audio/Filters/CSinusoidSeries.h"

namespace qln {

namespace {

// The bound between the two polynomial approximations of I0.
constexpr double kBesselSplit = 3.75;

// The modified Bessel function of the first kind and order zero, by the
// polynomial approximations of M. Abramowitz and I. A. Stegun, "Handbook of
// Mathematical Functions", 9.8.1 (relative error below 1.6e-7) and 9.8.2
// (below 1.9e-7).
double besselI0(double t) noexcept {
  const double a = std::abs(t);
  if (a < kBesselSplit) {
    const double y = (t / kBesselSplit) * (t / kBesselSplit);
    return 1.0 + y * (3.5156229 +
                      y * (3.0899424 +
                           y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
  }
  const double y = kBesselSplit / a;
  const double poly =
      0.39894228 +
      y * (0.01328592 +
           y * (0.00225319 +
                y * (-0.00157565 +
                     y * (0.00916281 +
                          y * (-0.02057706 +
                               y * (0.02635537 + y * (-0.01647633 + y * 0.00392377)))))));
  return std::exp(a) / std::sqrt(a) * poly;
}

double designRate(const CAudioFilterFIRParams& params, double sampleRate) noexcept {
  return params.fixedRate ? CAudioFilterFIRLPGen::kReferenceRate : sampleRate;
}

}  // namespace

double CAudioFilterFIRLPGen::halfWidth(const CAudioFilterFIRParams& params,
                                       double sampleRate) const noexcept {
  if (!(params.length > 0.0) || !(params.freq > 0.0)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const double rate = designRate(params, sampleRate);
  // Half the length in samples, stretched by fs / (4 f): a cutoff at a
  // quarter of the rate spans `length`, a lower one proportionally more, so
  // the transition keeps its width relative to the cutoff.
  return rate * rate * params.length / (8.0 * params.freq);
}

void CAudioFilterFIRLPGen::design(const CAudioFilterFIRParams& params, double sampleRate, double h,
                                  std::span<double> taps) const noexcept {
  const std::size_t half = taps.size() / 2;
  const double beta = std::clamp(params.beta, kMinBeta, kMaxBeta);
  const double w = 2.0 * std::numbers::pi * params.freq / designRate(params, sampleRate);
  // The ideal low-pass sin(n w) / (n pi) under the Kaiser window
  // I0(beta sqrt(1 - (n/h)^2)) / I0(beta) (J. F. Kaiser, "Nonrecursive
  // digital filter design using the I0-sinh window function", 1974).
  const double windowScale = 1.0 / besselI0(beta);
  CSinusoidSeries sines = CSinusoidSeries::sines(w);
  taps[half] = w / std::numbers::pi;
  for (std::size_t n = 1; n <= half; ++n) {
    const double x = static_cast<double>(n) / h;
    const double window = besselI0(beta * std::sqrt(1.0 - x * x)) * windowScale;
    const double tap = window * sines.advance() / (static_cast<double>(n) * std::numbers::pi);
    taps[half + n] = tap;
    taps[half - n] = tap;
  }
}

}  // namespace qln

#include "Audio/Filters/CAudioFilterFIRHilbGen.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "Audio/Filters/CSinusoidSeries.h"

namespace qln {

namespace {

// Blackman window weights (R. B. Blackman and J. W. Tukey, "The Measurement
// of Power Spectra", 1958).
constexpr double kBlackman0 = 0.42;
constexpr double kBlackman1 = 0.5;
constexpr double kBlackman2 = 0.08;

}  // namespace

double CAudioFilterFIRHilbGen::halfWidth(const CAudioFilterFIRParams& params,
                                         double sampleRate) const noexcept {
  if (!(params.length > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  return sampleRate * params.length / 2.0;
}

void CAudioFilterFIRHilbGen::design(const CAudioFilterFIRParams&, double, double h,
                                    std::span<double> taps) const noexcept {
  const std::size_t half = taps.size() / 2;
  // The ideal transformer's response 2 / (pi n) at odd n, 0 at even n (A. V.
  // Oppenheim and R. W. Schafer, "Discrete-Time Signal Processing", the ideal
  // discrete Hilbert transformer), under a Blackman window whose half-width
  // is h, not the whole taps kept, so it reaches zero just beyond the last.
  CSinusoidSeries cos1 = CSinusoidSeries::cosines(std::numbers::pi / h);
  CSinusoidSeries cos2 = CSinusoidSeries::cosines(2.0 * std::numbers::pi / h);
  taps[half] = 0.0;
  for (std::size_t n = 1; n <= half; ++n) {
    const double window = kBlackman0 + kBlackman1 * cos1.advance() + kBlackman2 * cos2.advance();
    const double ideal = n % 2 == 1 ? 2.0 / (std::numbers::pi * static_cast<double>(n)) : 0.0;
    taps[half + n] = window * ideal;
    taps[half - n] = -window * ideal;
  }
}

}  // namespace qln

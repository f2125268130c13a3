/*
 * Holds the length and fill logic shared by FIR designs. usableHalfWidth checks the sample rate
 * and the subclass's half-width, and responseLength turns that into an odd tap count.
 * generateResponse checks the caller's buffer against the same count before the subclass designs
 * into it.
 */
#include "Audio/Filters/CAudioFilterFIRGen.h"

#include <algorithm>
#include <cmath>

namespace qln {

namespace {

constexpr double kNoDesign = -1.0;

std::size_t tapCountOf(double h) {
  // A negative half-width means no design, which still yields one tap.
  if (h < 0.0) return 1;
  // For example, h = 3.7 keeps 3 taps either side of the centre, 7 in all.
  return 2 * static_cast<std::size_t>(std::floor(h)) + 1;
}

}  // namespace

bool CAudioFilterFIRGen::generate(const CAudioFilterGenParams&, double,
                                  CAudioFilterSectionList&) const noexcept {
  return true;
}

std::size_t CAudioFilterFIRGen::responseLength(const CAudioFilterFIRParams& params,
                                               double sampleRate) const noexcept {
  return tapCountOf(usableHalfWidth(params, sampleRate));
}

bool CAudioFilterFIRGen::generateResponse(const CAudioFilterFIRParams& params, double sampleRate,
                                          std::span<double> taps) const noexcept {
  const double h = usableHalfWidth(params, sampleRate);
  // The width is recomputed here, which is why the buffer must be sized by responseLength with the
  // same arguments.
  if (taps.size() != tapCountOf(h)) return false;
  if (h < 0.0) {
    taps[0] = 0.0;
    return true;
  }
  design(params, sampleRate, h, taps);
  return true;
}

double CAudioFilterFIRGen::usableHalfWidth(const CAudioFilterFIRParams& params,
                                           double sampleRate) const noexcept {
  if (!std::isfinite(sampleRate) || sampleRate <= 0.0) return kNoDesign;
  const double h = halfWidth(params, sampleRate);
  // Only a frequency too small to be meant makes the width overflow.
  if (!std::isfinite(h) || h < 0.0) return kNoDesign;
  // The cap keeps the tap count, and so the caller's storage, bounded.
  return std::min(h, kMaxHalfWidth);
}

}  // namespace qln

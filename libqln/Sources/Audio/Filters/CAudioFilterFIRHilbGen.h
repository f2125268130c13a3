#pragma once

#include "Audio/Filters/CAudioFilterFIRGen.h"

namespace qln {

// The Hilbert transformer (tag "audio:fltgen-firhilb"): shifts every
// frequency but the lowest and the highest by 90 degrees. Of the inputs only
// `length` counts: the response spans `length` seconds at the run rate.
class CAudioFilterFIRHilbGen : public CAudioFilterFIRGen {
 public:
  static constexpr const char* kTag = "audio:fltgen-firhilb";

 protected:
  // Half the length in samples.
  double halfWidth(const CAudioFilterFIRParams& params, double sampleRate) const noexcept override;
  void design(const CAudioFilterFIRParams& params, double sampleRate, double h,
              std::span<double> taps) const noexcept override;
};

}  // namespace qln

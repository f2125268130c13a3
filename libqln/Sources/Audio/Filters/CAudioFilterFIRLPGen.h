#pragma once

#include "Audio/Filters/CAudioFilterFIRGen.h"

namespace qln {

// The Kaiser-windowed sinc low-pass (tag "audio:fltgen-firlp") with cutoff
// `freq` and window shape `beta` (clamped to kMinBeta..kMaxBeta). Its half
// width is fs^2 length / (8 freq) samples: a cutoff low against the rate
// asks for a longer filter. With `fixedRate` the design is made at
// kReferenceRate whatever the run rate, so the cutoff and the length scale
// with the rate: at every x2 step of a resampler, a cutoff of a quarter of
// kReferenceRate is half the band of the step's lower rate.
class CAudioFilterFIRLPGen : public CAudioFilterFIRGen {
 public:
  static constexpr const char* kTag = "audio:fltgen-firlp";
  // Hz: the rate a fixed-rate design is made at.
  static constexpr double kReferenceRate = 44100.0;
  static constexpr double kMinBeta = 1.0;
  static constexpr double kMaxBeta = 350.0;

 protected:
  double halfWidth(const CAudioFilterFIRParams& params, double sampleRate) const noexcept override;
  void design(const CAudioFilterFIRParams& params, double sampleRate, double h,
              std::span<double> taps) const noexcept override;
};

}  // namespace qln

#pragma once

#include "Audio/CAudioProcessBase.h"

namespace qln {

// The rate doubler of an upsampling stage: zero insertion, out[2i] = 2 in[i]
// and out[2i + 1] = 0. The factor 2 restores the level that the low-pass
// after it halves. One port in, one out; no latency. A resampler whose
// stage filter is a FIR filter folds this into the filter
// (CModFilterFIR::setRateChange) and does not run it.
class CModInterpolator : public CAudioProcessBase {
 public:
  // Level of the kept samples, so the image-free band keeps unity gain.
  static constexpr double kGain = 2.0;

  void process(std::int32_t count) noexcept override;
  std::int32_t rateShift() const noexcept override;
  std::int32_t maxRateShift() const override;
  std::int32_t acquiringSlots() const override;
};

}  // namespace qln

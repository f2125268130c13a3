/*
 * Doubles the rate of each input channel by zero insertion into a pooled buffer twice the block
 * length.
 */
#include "Audio/Processes/CModInterpolator.h"

namespace qln {

void CModInterpolator::process(std::int32_t count) noexcept {
  releaseOutputs();
  for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
    CAudioBufferRef doubled = context().bufferPool().acquire(2 * count);
    // A channel whose buffer cannot be acquired is skipped.
    if (!doubled) continue;
    const double* in = inputData(0, channel);
    double* out = doubled.data();
    for (std::int32_t index = 0; index < count; ++index) {
      // Example: in = {a, b} with count 2 gives {2a, 0, 2b, 0}.
      out[2 * index] = kGain * in[index];
      out[2 * index + 1] = 0.0;
    }
    outputSlot(0, channel) = std::move(doubled);
  }
}

std::int32_t CModInterpolator::rateShift() const noexcept {
  return 1;
}

std::int32_t CModInterpolator::maxRateShift() const {
  return 1;
}

std::int32_t CModInterpolator::acquiringSlots() const {
  // One pooled buffer per channel, matching what process() acquires.
  return channelCount();
}

}  // namespace qln

/*
 * Halves the rate of each channel by keeping every second sample, optionally shifted by one
 * sample. The previous block's last sample is carried per channel in `previous` for the padded
 * case.
 */
#include "Audio/Processes/CModDecimator.h"

#include <algorithm>

namespace qln {

std::int32_t CModDecimator::latencyFor(std::int32_t inputLatency) noexcept {
  // Odd latencies round up: 3 gives 2, 4 gives 2 and 1 gives 1.
  return (inputLatency + (inputLatency & 1)) / 2;
}

CErrorPtr CModDecimator::prepare(const CAudioProcessSetup& setup) {
  QLN_TRY(CAudioProcessBase::prepare(setup));
  previous.assign(static_cast<std::size_t>(std::max(setup.channelCount, 1)), 0.0);
  return nullptr;
}

void CModDecimator::process(std::int32_t count) noexcept {
  releaseOutputs();
  const std::int32_t halved = count / 2;
  for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
    const double* in = inputData(0, channel);
    double& last = previous[static_cast<std::size_t>(channel)];
    // No buffer is taken for a block shorter than two samples, and the output slot then stays
    // released.
    CAudioBufferRef taken = halved > 0 ? context().bufferPool().acquire(halved) : CAudioBufferRef();
    if (taken) {
      double* out = taken.data();
      // Padded, a block of 8 gives prev, in[1], in[3], in[5], and in[7] becomes the next block's
      // first output.
      if (padded) {
        out[0] = last;
        for (std::int32_t index = 1; index < halved; ++index) out[index] = in[2 * index - 1];
      } else {
        for (std::int32_t index = 0; index < halved; ++index) out[index] = in[2 * index];
      }
      outputSlot(0, channel) = std::move(taken);
    }
    if (count > 0) last = in[count - 1];
  }
}

std::int32_t CModDecimator::latencyAfter(std::int32_t inputLatency) noexcept {
  padded = (inputLatency & 1) != 0;
  return latencyFor(inputLatency);
}

// The pad: one input sample, at most one output sample.
std::int32_t CModDecimator::maxLatency() const {
  return 1;
}

std::int32_t CModDecimator::rateShift() const noexcept {
  return -1;
}

std::int32_t CModDecimator::acquiringSlots() const {
  return channelCount();
}

void CModDecimator::reset() noexcept {
  std::fill(previous.begin(), previous.end(), 0.0);
}

}  // namespace qln

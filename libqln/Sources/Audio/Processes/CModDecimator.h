#pragma once

#include <vector>

#include "Audio/CAudioProcessBase.h"

namespace qln {

// The rate halver of a downsampling stage: out[j] = in[2j], every
// even-numbered sample of each block (blocks at its rate are always even).
//
// A signal that arrives with an odd latency would come out half a sample
// late, which no whole-sample alignment can undo; so latencyAfter() then
// pads the input by one sample (out[j] = in[2j - 1], the first taken from
// the previous block) and the output latency is the next whole sample.
// A resampler whose stage filter is a FIR filter folds the halving into the
// filter (CModFilterFIR::setRateChange), tells it the padding (isPadded) and
// does not run this process.
class CModDecimator : public CAudioProcessBase {
 public:
  // The output latency of an input that lags by `inputLatency` samples,
  // padding included.
  static std::int32_t latencyFor(std::int32_t inputLatency) noexcept;

  CErrorPtr prepare(const CAudioProcessSetup& setup) override;
  void process(std::int32_t count) noexcept override;
  std::int32_t latencyAfter(std::int32_t inputLatency) noexcept override;
  std::int32_t maxLatency() const override;
  std::int32_t rateShift() const noexcept override;
  std::int32_t acquiringSlots() const override;
  void reset() noexcept override;

  // Whether the last latencyAfter() padded the input by one sample.
  bool isPadded() const noexcept { return padded; }

 private:
  bool padded = false;
  // Per channel, the last input sample of the previous block.
  std::vector<double> previous;
};

}  // namespace qln

/*
 * Steps the switch from the running lane to the standby one. startPriming gives the standby lane
 * zero weight for its latency; nextWeight then enters the crossfade, returns 1/2 + c[n] per output
 * sample, and returns 1 once fadeLeft reaches zero. advance stores one block of these weights in
 * the envelope, blend mixes two lane outputs with them, and takeOver swaps the lanes and settles.
 */
#include "Audio/CAudioProcessRestructure.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qln {

namespace {

// Switches crossfade over 15 ms of output time.
constexpr double kFadeSeconds = 0.015;
// The half cosine starts at -1/2 (only the running lane heard).
constexpr double kFadeStart = -0.5;
// The midpoint of the crossfade's weights.
constexpr double kFadeMiddle = 0.5;

}  // namespace

void CAudioProcessRestructure::reserve(const CAudioProcessWiring& wiring) {
  for (std::int32_t index = 0; index < kLanes; ++index) {
    lanes[index].plan.reserve(wiring);
    lanes[index].bank = index;
  }
}

void CAudioProcessRestructure::prepare(std::int32_t longestBlock, std::int32_t outputSlots) {
  envelope.assign(static_cast<std::size_t>(longestBlock), 0.0);
  for (CLane& lane : lanes) {
    lane.outputs.assign(static_cast<std::size_t>(outputSlots), CAudioBufferRef());
  }
  settle();
  heard = false;
}

void CAudioProcessRestructure::setOutputRate(double rate) noexcept {
  // Rounds half away from zero and keeps at least one sample, so startFade never divides by zero;
  // at 48000 Hz the crossfade is 720 samples.
  fadeLength = static_cast<std::int32_t>(std::max(std::lround(rate * kFadeSeconds), 1L));
}

void CAudioProcessRestructure::startPriming(std::int32_t latency) noexcept {
  primeLeft = latency;
  fadeLeft = 0;
  phase = CPhase::kPriming;
}

void CAudioProcessRestructure::startFade() noexcept {
  phase = CPhase::kCrossfading;
  fadeLeft = fadeLength;
  fadeStep = 2.0 * std::cos(std::numbers::pi / fadeLength);
  fade = kFadeStart;
  // c[-1] = -cos(-pi / N) / 2 = k c[0] / 2.
  fadePrevious = kFadeStart * fadeStep / 2.0;
}

// The standby lane's weight is 1/2 + c, as the terminals' smooth update.
double CAudioProcessRestructure::nextWeight() noexcept {
  if (phase == CPhase::kPriming && primeLeft > 0) {
    --primeLeft;
    return 0.0;
  }
  // Priming ends on the first sample after primeLeft runs out, and that sample already takes the
  // first fade weight, 1/2 - 1/2 = 0.
  if (phase == CPhase::kPriming) startFade();
  if (fadeLeft == 0) return 1.0;
  const double weight = kFadeMiddle + fade;
  const double next = fadeStep * fade - fadePrevious;
  fadePrevious = fade;
  fade = next;
  --fadeLeft;
  return weight;
}

bool CAudioProcessRestructure::advance(std::int32_t count) noexcept {
  bool heardStandby = false;
  // count must not exceed the longestBlock given to prepare, which sized the envelope; blend reads
  // the same indices.
  for (std::int32_t index = 0; index < count; ++index) {
    const double weight = nextWeight();
    envelope[static_cast<std::size_t>(index)] = weight;
    heardStandby = heardStandby || weight != 0.0;
  }
  return heardStandby;
}

void CAudioProcessRestructure::blend(const double* from, const double* to, double* into,
                                     std::int32_t count) const noexcept {
  for (std::int32_t index = 0; index < count; ++index) {
    const double weight = envelope[static_cast<std::size_t>(index)];
    into[index] = (1.0 - weight) * from[index] + weight * to[index];
  }
}

void CAudioProcessRestructure::takeOver() noexcept {
  // live only takes 0 and 1, so the old running lane becomes the standby one for the next switch.
  live = 1 - live;
  settle();
}

void CAudioProcessRestructure::settle() noexcept {
  phase = CPhase::kSteady;
  primeLeft = 0;
  fadeLeft = 0;
}

void CAudioProcessRestructure::releaseOutputs() noexcept {
  for (CLane& lane : lanes) {
    for (CAudioBufferRef& buffer : lane.outputs) buffer.reset();
  }
}

}  // namespace qln

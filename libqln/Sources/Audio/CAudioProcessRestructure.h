#pragma once

#include <cstdint>
#include <vector>

#include "Audio/CAudioBuffer.h"
#include "Audio/CAudioProcessPlan.h"

namespace qln {

class CAudioProcessWiring;

// The two lanes of a composite and the switch from one to the other: the
// running lane plays while the standby one, built with a new structure,
// primes for its latency; then the output crossfades to it over
// round(0.015 x output rate) samples along the half cosine of the
// terminals' smooth update, and the lanes trade places (see CAudioProcess).
// The composite decides when a switch starts, runs the lanes and mixes
// their outputs with the envelope this class steps.
class CAudioProcessRestructure {
 public:
  // One structure and what it runs with.
  struct CLane {
    CAudioProcessPlan plan;
    // Which copy of the delay lines of touched targets the lane uses.
    std::int32_t bank = 0;
    // The standby lane's output, per port and channel, before the crossfade.
    std::vector<CAudioBufferRef> outputs;
  };
  static constexpr std::int32_t kLanes = 2;

  // Sizes both lanes' plans; lane i uses bank i. [host main thread]
  void reserve(const CAudioProcessWiring& wiring);
  // Sizes the envelope for blocks of up to `longestBlock` output samples and
  // each lane's `outputSlots` output buffers. [host main thread]
  void prepare(std::int32_t longestBlock, std::int32_t outputSlots);
  // The crossfade takes 15 ms at this rate (at least one sample).
  // [host main thread], or [audio thread] on a rate change.
  void setOutputRate(double rate) noexcept;

  // [audio thread], or between blocks.
  CLane& running() noexcept { return lanes[live]; }
  const CLane& running() const noexcept { return lanes[live]; }
  CLane& standby() noexcept { return lanes[1 - live]; }
  const CLane& standby() const noexcept { return lanes[1 - live]; }
  bool isSteady() const noexcept { return phase == CPhase::kSteady; }
  bool isPriming() const noexcept { return phase == CPhase::kPriming; }
  // Whether the output has played since the last prepare or reset: a switch
  // before that applies at once.
  bool isHeard() const noexcept { return heard; }
  void setHeard(bool played) noexcept { heard = played; }

  // The standby lane primes for `latency` output samples, then fades in.
  // [audio thread]
  void startPriming(std::int32_t latency) noexcept;
  // Steps priming and crossfade over `count` output samples; whether the
  // standby lane is heard in any of them. [audio thread]
  bool advance(std::int32_t count) noexcept;
  // into = the lanes' outputs weighted by the envelope advance() made.
  // [audio thread]
  void blend(const double* from, const double* to, double* into, std::int32_t count) const noexcept;
  bool isFadeDone() const noexcept { return phase == CPhase::kCrossfading && fadeLeft == 0; }
  // The standby lane becomes the running one. [audio thread]
  void takeOver() noexcept;
  // No switch is under way any more. [audio thread]
  void settle() noexcept;
  // Drops both lanes' output buffers. [audio thread]
  void releaseOutputs() noexcept;

 private:
  enum class CPhase { kSteady, kPriming, kCrossfading };

  void startFade() noexcept;
  double nextWeight() noexcept;

  CLane lanes[kLanes];
  std::int32_t live = 0;
  CPhase phase = CPhase::kSteady;
  // Output samples until the standby lane's output is valid.
  std::int32_t primeLeft = 0;
  std::int32_t fadeLength = 0;
  std::int32_t fadeLeft = 0;
  // The half cosine c[n] and c[n - 1], stepped with fadeStep = 2 cos(pi / N).
  double fade = 0.0;
  double fadePrevious = 0.0;
  double fadeStep = 0.0;
  bool heard = false;
  // Per output sample of a block, the standby lane's weight.
  std::vector<double> envelope;
};

}  // namespace qln

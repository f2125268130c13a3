#pragma once

#include <cstdint>

#include "Audio/CAudioModule.h"

namespace qln {

// Output gain of one channel, with mute and polarity: one factor, 0.0 while
// muted, else `gain` times -1 while `phase-invert` is on. A factor within
// rounding of 1.0 hands the input buffer on untouched.
class CModGainModule : public CAudioModule {
 public:
  static constexpr std::int32_t kParamSlotCount = 3;
  // Linear factor; 1.0 when unbound.
  static constexpr std::int32_t kGainSlot = 0;
  static constexpr std::int32_t kMuteSlot = 1;
  static constexpr std::int32_t kPhaseInvertSlot = 2;

  void updateParams() override;

  // Port 0 while the factor is 1.0. [audio thread]
  std::int32_t passPort() const noexcept { return scales ? kNoPassPort : 0; }
  void process(const CAudioModuleIO& io) noexcept;

 private:
  double gainFactor = 1.0;
  // The factor differs from 1.0 by more than its rounding.
  bool scales = false;
};

}  // namespace qln

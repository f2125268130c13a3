#pragma once

#include <cstdint>

#include "Audio/CAudioModule.h"

namespace qln {

// Polarity inversion of one channel: negates every sample while `enable` is
// on, and hands the input on untouched while it is off.
class CModPhaseInvModule : public CAudioModule {
 public:
  static constexpr std::int32_t kParamSlotCount = 1;
  static constexpr std::int32_t kEnableSlot = 0;

  void updateParams() override;

  // Port 0 while `enable` is off. [audio thread]
  std::int32_t passPort() const noexcept { return inverts ? kNoPassPort : 0; }
  void process(const CAudioModuleIO& io) noexcept;

 private:
  bool inverts = false;
};

}  // namespace qln

/*
 * Chooses and latches each channel's bypass position from its `enable` and `group-solo` slots, and
 * writes the near-silence used when no port is handed on.
 */
#include "Audio/Processes/CModBypassModule.h"

#include <algorithm>

#include "Audio/CAudioParamSlot.h"

namespace qln {

void CModBypassModule::prepare(const CAudioModuleSetup&) {
  noise = kNoiseSeed;
}

std::int32_t CModBypassModule::wantedPosition() const noexcept {
  if (!slotSwitch(slot(kEnableSlot))) return kProcessedPort;
  return anyGroupSoloed() ? kNoPassPort : kDryPort;
}

// Lock-free: value() reads the parameter's published values.
bool CModBypassModule::anyGroupSoloed() const noexcept {
  const CAudioParamSlot* groupSolo = slot(kGroupSoloSlot);
  // Without a `group-solo` slot, no group can be soloed.
  if (!groupSolo) return false;
  const CAudioParam& solo = *groupSolo->param;
  // A parameter without stored groups still answers group 0 with its default.
  const std::int32_t groups = std::max(solo.groupCount(), 1);
  for (std::int32_t group = 0; group < groups; ++group) {
    if (solo.value(group, 0) >= kSwitchOnValue) return true;
  }
  return false;
}

std::int32_t CModBypassModule::passPort(const CAudioModuleIO& io) const noexcept {
  // A latched dry position still falls back to near-silence when port 1 has no input in this
  // block.
  if (held == kProcessedPort) return kProcessedPort;
  if (held == kDryPort && io.input(kDryPort)) return kDryPort;
  return kNoPassPort;
}

void CModBypassModule::process(const CAudioModuleIO& io) noexcept {
  // Arithmetic on the 32-bit unsigned state wraps, which gives the mod 2^32 step; the state is
  // saved for the next block.
  std::uint32_t state = noise;
  for (std::int32_t index = 0; index < io.count; ++index) {
    state = state * kNoiseMultiplier + kNoiseIncrement;
    io.output[index] = (state & kNoiseSignBit) != 0 ? kNearSilence : -kNearSilence;
  }
  noise = state;
}

}  // namespace qln

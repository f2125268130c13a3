#include "Audio/Processes/CModBypassModule.h"

#include <algorithm>

#include "Audio/CAudioParamSlot.h"
#include "Audio/CAudioProcessTerminalBase.h"

namespace qln {

void CModBypassModule::bindParams(const CAudioProcessTerminalBase& terminal) {
  enableSlot = terminal.paramSlot(kEnableSlot);
  groupSoloSlot = terminal.paramSlot(kGroupSoloSlot);
}

void CModBypassModule::prepare(const CAudioModuleSetup&) {
  noise = kNoiseSeed;
}

std::int32_t CModBypassModule::wantedPosition() const noexcept {
  if (!slotSwitch(enableSlot)) return kProcessedPort;
  return anyGroupSoloed() ? kNoPassPort : kDryPort;
}

// Lock-free: value() reads the parameter's published values.
bool CModBypassModule::anyGroupSoloed() const noexcept {
  if (!groupSoloSlot) return false;
  const CAudioParam& solo = *groupSoloSlot->param;
  // A parameter without stored groups still answers group 0 with its default.
  const std::int32_t groups = std::max(solo.groupCount(), 1);
  for (std::int32_t group = 0; group < groups; ++group) {
    if (solo.value(group, 0) >= kSwitchOnValue) return true;
  }
  return false;
}

std::int32_t CModBypassModule::passPort(const CAudioModuleIO& io) const noexcept {
  if (held == kProcessedPort) return kProcessedPort;
  if (held == kDryPort && io.input(kDryPort)) return kDryPort;
  return kNoPassPort;
}

void CModBypassModule::process(const CAudioModuleIO& io) noexcept {
  std::uint32_t state = noise;
  for (std::int32_t index = 0; index < io.count; ++index) {
    state = state * kNoiseMultiplier + kNoiseIncrement;
    io.output[index] = (state & kNoiseSignBit) != 0 ? kNearSilence : -kNearSilence;
  }
  noise = state;
}

}  // namespace qln

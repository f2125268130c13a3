#include "Audio/Processes/CModPhaseInvModule.h"

#include "Audio/CAudioProcessTerminalBase.h"

namespace qln {

void CModPhaseInvModule::bindParams(const CAudioProcessTerminalBase& terminal) {
  enableSlot = terminal.paramSlot(kEnableSlot);
}

void CModPhaseInvModule::updateParams() {
  inverts = slotSwitch(enableSlot);
}

void CModPhaseInvModule::process(const CAudioModuleIO& io) noexcept {
  const double* input = io.inputs[0];
  for (std::int32_t index = 0; index < io.count; ++index) io.output[index] = -input[index];
}

}  // namespace qln

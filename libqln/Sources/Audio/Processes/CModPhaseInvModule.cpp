/*
 * updateParams latches the enable slot as a switch, and process writes the negation of input port
 * 0; passPort covers the off case.
 */
#include "Audio/Processes/CModPhaseInvModule.h"

namespace qln {

void CModPhaseInvModule::updateParams() {
  inverts = slotSwitch(slot(kEnableSlot));
}

void CModPhaseInvModule::process(const CAudioModuleIO& io) noexcept {
  const double* input = io.inputs[0];
  for (std::int32_t index = 0; index < io.count; ++index) io.output[index] = -input[index];
}

}  // namespace qln

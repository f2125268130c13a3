/*
 * Passes its inputs through: prepare sets as many output ports as input ports before the base
 * prepare runs, and process copies each port's and channel's buffer reference across.
 */
#include "Audio/Processes/CModNode.h"

namespace qln {

CErrorPtr CModNode::prepare(const CAudioProcessSetup& setup) {
  setOutputPortCount(inputPortCount());
  QLN_TRY(CAudioProcessBase::prepare(setup));
  return nullptr;
}

void CModNode::process(std::int32_t) noexcept {
  for (std::int32_t port = 0; port < outputPortCount(); ++port) {
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      outputSlot(port, channel) = input(port, channel);
    }
  }
}

}  // namespace qln

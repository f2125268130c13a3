/*
 * Drives the per-channel bypass modules as a switchable process. Each module's wanted position is
 * compared with the latched one, applyChange() latches them all, and readsInput() reports which
 * ports a latched position still uses.
 */
#include "Audio/Processes/CModBypass.h"

namespace qln {

// The bypass never stacks: one module per channel.
CModBypassModule& CModBypass::channelModule(std::int32_t channel) const noexcept {
  return const_cast<CModBypass&>(*this).module(channel, 0);
}

CErrorPtr CModBypass::prepare(const CAudioProcessSetup& setup) {
  QLN_TRY(CAudioProcessTerminal<CModBypassModule>::prepare(setup));
  prepared = true;
  // Latches the wanted positions at once, so no change is pending when processing starts.
  applyChange();
  return nullptr;
}

bool CModBypass::isSwitchable() const {
  return true;
}

bool CModBypass::isChangePending() const noexcept {
  // Any one channel whose wanted and latched positions differ makes the whole process pending.
  for (std::int32_t channel = 0; channel < channelsReady(); ++channel) {
    const CModBypassModule& switched = channelModule(channel);
    if (switched.wantedPosition() != switched.position()) return true;
  }
  return false;
}

void CModBypass::applyChange() noexcept {
  for (std::int32_t channel = 0; channel < channelsReady(); ++channel) {
    CModBypassModule& switched = channelModule(channel);
    switched.latch(switched.wantedPosition());
  }
}

bool CModBypass::readsInput(std::int32_t port) const noexcept {
  if (!prepared) return true;
  for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
    if (channelModule(channel).position() == port) return true;
  }
  return false;
}

}  // namespace qln

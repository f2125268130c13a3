#include "Audio/CAudioModule.h"

#include "Audio/CAudioParamSlot.h"

namespace qln {

CAudioModule::~CAudioModule() = default;

CErrorPtr CAudioModule::init(const CAudioProcessDefBase&) {
  return nullptr;
}

void CAudioModule::prepare(const CAudioModuleSetup&) {}

void CAudioModule::updateParams() {}

void CAudioModule::bindParams(const CAudioProcessTerminalBase&) {}

double CAudioModule::slotValue(const CAudioParamSlot* slot, double fallback) const noexcept {
  return slot ? slot->value(place.group, place.element) : fallback;
}

bool CAudioModule::slotSwitch(const CAudioParamSlot* slot) const noexcept {
  return slotValue(slot, 0.0) >= kSwitchOnValue;
}

}  // namespace qln

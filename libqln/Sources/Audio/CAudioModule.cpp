/*
 * Gives the module base empty default hooks and a slot table copied from the terminal, which the
 * protected readers index and then read at the module's own group and element.
 */
#include "Audio/CAudioModule.h"

#include "Audio/CAudioParamSlot.h"
#include "Audio/CAudioProcessTerminalBase.h"

namespace qln {

CAudioModule::~CAudioModule() = default;

CErrorPtr CAudioModule::init(const CAudioProcessDefBase&) {
  return nullptr;
}

void CAudioModule::prepare(const CAudioModuleSetup&) {}

void CAudioModule::updateParams() {}

void CAudioModule::bindParams(const CAudioProcessTerminalBase& terminal) {
  // Resized to the terminal's count, so a rebind drops the slots of an earlier, larger table.
  slots.resize(static_cast<std::size_t>(terminal.paramSlotCount()));
  for (std::size_t index = 0; index < slots.size(); ++index) {
    slots[index] = terminal.paramSlot(static_cast<std::int32_t>(index));
  }
}

const CAudioParamSlot* CAudioModule::slot(std::int32_t index) const noexcept {
  // A negative index would cast to a huge size, but the index >= 0 test comes first.
  const auto at = static_cast<std::size_t>(index);
  return index >= 0 && at < slots.size() ? slots[at] : nullptr;
}

double CAudioModule::slotValue(const CAudioParamSlot* slot, double fallback) const noexcept {
  return slot ? slot->value(place.group, place.element) : fallback;
}

bool CAudioModule::slotSwitch(const CAudioParamSlot* slot) const noexcept {
  return slotValue(slot, 0.0) >= kSwitchOnValue;
}

}  // namespace qln

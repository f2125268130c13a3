#pragma once

#include <cstdint>

#include "Audio/CAudioParam.h"

namespace qln {

// One entry of a terminal's parameter table: the parameter an
// "audio:param-alloc" child binds to the slot, and how the slot reads it.
// Filled while the process is built [host main thread]; read-only after.
struct CAudioParamSlot {
  // Never null in a bound slot.
  CAudioParam* param = nullptr;
  // The module reads every group, not just its channel's.
  bool allGroups = false;
  // The module reads every element, not just its stack copy's.
  bool allElements = false;
  // A change of this slot is applied by crossfading to a fresh module.
  bool smooth = false;

  // Value 0 of (group, element): a single-group parameter answers group 0, a
  // single-element one element 0, and elements beyond the stored ones read
  // the parameter's defaults. Lock-free. [audio thread]
  double value(std::int32_t group, std::int32_t element) const noexcept {
    return param->value(group, element);
  }
};

}  // namespace qln

#pragma once

#include <cstdint>

#include "Audio/CAudioParamInfo.h"

namespace qln {

class CAudioParam;
class CAudioParamData;
class CObject;

// One change of a parameter's values: `elementCount` elements of
// `elementSize` values each, from `firstElement` on in group `group`. Every
// setter, reset, load, filter write and undo step ends in one of these. The
// values and the data table are borrowed for the duration of the change.
struct CAudioParamChange {
  // Groups at or beyond this index are not channel groups.
  static constexpr std::int32_t kReservedGroup = 9999;

  enum CFlags : std::uint8_t {
    // The values replace the group's whole element list: afterwards the group
    // holds exactly elementCount elements. Set by loads, resets and undo of
    // such changes; filters widen their element range when they see it.
    kWholeList = 1,
  };

  std::int32_t group = 0;
  std::int32_t firstElement = 0;
  std::int32_t elementCount = 0;
  std::uint8_t flags = 0;
  // The originator of the change (a control, a filter, a registry); may be null.
  CObject* source = nullptr;
  std::int32_t elementSize = 1;
  CAudioParamDataType dataType = CAudioParamDataType::kFloat;
  // Set while undo or redo writes recorded values back, so nothing records them again.
  bool isUndoReplay = false;
  // Set while a preset or a parameter record is being loaded.
  bool isPresetLoad = false;
  // elementCount * elementSize values.
  const double* values = nullptr;
  // For string and raw data: the table the values index into.
  const CAudioParamData* data = nullptr;

  bool isWholeList() const { return (flags & kWholeList) != 0; }
  std::int32_t valueCount() const { return elementCount * elementSize; }
};

// What the registries and the editor interface hear of a change: which
// parameter, which elements, and who made it. The values are read from the
// parameter.
struct CAudioParamNotification {
  CAudioParam* param = nullptr;
  std::int32_t group = 0;
  std::int32_t firstElement = 0;
  std::int32_t elementCount = 0;
  std::uint8_t flags = 0;
  CObject* source = nullptr;
  bool isUndoReplay = false;
  bool isPresetLoad = false;
};

}  // namespace qln

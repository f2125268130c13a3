#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamData.h"
#include "Core/CError.h"

namespace qln {

class CAudioParam;
class CAudioParamGuard;
class CAudioParamStorage;

// One step of the undo history: a name, the merge settings, and per
// parameter path the changes made while the step was open with the values
// before and after each. Filled by the one thread whose guard carries it,
// then handed to the history.
class CAudioParamUndoStep {
 public:
  // No merge key.
  static constexpr std::int32_t kNoMergeKey = -1;

  // The values of a change's elements at one moment.
  struct CValues {
    std::int32_t elementCount = 0;
    std::vector<double> values;
    // For string and raw data: the table the values index into.
    CAudioParamData data;
  };

  // One recorded change. A whole-list change records the group's whole
  // element list before and after it.
  struct CRecord {
    std::int32_t group = 0;
    std::int32_t firstElement = 0;
    std::int32_t elementCount = 0;
    std::int32_t elementSize = 1;
    CAudioParamDataType dataType = CAudioParamDataType::kFloat;
    std::uint8_t flags = 0;
    CValues before;
    CValues after;
  };

  CAudioParamUndoStep(std::string_view stepName, bool mergeable, std::int32_t key);
  CAudioParamUndoStep(const CAudioParamUndoStep&) = delete;
  CAudioParamUndoStep& operator=(const CAudioParamUndoStep&) = delete;

  const std::string& name() const { return stepName; }

  // The record of `change` with the values the storage holds before it.
  // [under the parameter's lock]
  static CRecord captureBefore(const CAudioParamChange& change, const CAudioParamStorage& storage);
  // Completes `record` with the values after the change and files it under
  // the parameter's path. [under the parameter's lock]
  void recordAfter(CAudioParam& param, CRecord&& record, const CAudioParamStorage& storage);

  // Recorded changes over all parameters.
  std::size_t changeCount() const;
  // Whether `newer` can be folded into this step: both mergeable with the
  // same key, touching the same parameters with the same changes.
  bool canMerge(const CAudioParamUndoStep& newer) const;
  // Takes over the after values of `newer` (see canMerge).
  void takeAfterValues(CAudioParamUndoStep& newer);

  // Writes the recorded values back, parameter by parameter in path order:
  // the before values in reverse change order (undo) or the after values in
  // change order (redo), each as one change marked isUndoReplay.
  CErrorPtr writeBack(bool before, CAudioParamGuard& guard) const;

 private:
  struct CEntry {
    CAudioParam* param = nullptr;
    std::vector<CRecord> records;
  };

  static CValues capture(const CAudioParamStorage& storage, std::int32_t group, std::int32_t first,
                         std::int32_t count);
  static CErrorPtr write(CAudioParam& param, const CRecord& record, const CValues& values,
                         CAudioParamGuard& guard);

  std::string stepName;
  bool mergeable;
  std::int32_t key;
  std::map<std::string, CEntry, std::less<>> entries;
};

}  // namespace qln

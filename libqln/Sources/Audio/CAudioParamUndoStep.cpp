/*
 * Records the changes made during one undo step and replays them. captureBefore snapshots the
 * affected elements before a change. recordAfter snapshots them after it and files the record
 * under the parameter's full name in a sorted map. For string and raw data each snapshot also
 * copies the storage's data table, since the values are indices into it. writeBack rebuilds each
 * snapshot as a new CAudioParamChange marked isUndoReplay and applies it through the caller's
 * guard.
 */
#include "Audio/CAudioParamUndoStep.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamStorage.h"

namespace qln {

CAudioParamUndoStep::CAudioParamUndoStep(std::string_view name, bool isMergeable,
                                         std::int32_t mergeKey)
    : stepName(name), mergeable(isMergeable), key(mergeKey) {}

CAudioParamUndoStep::CValues CAudioParamUndoStep::capture(const CAudioParamStorage& storage,
                                                          std::int32_t group, std::int32_t first,
                                                          std::int32_t count) {
  CValues captured;
  captured.elementCount = count;
  storage.readElements(group, first, count, captured.values);
  // Float values stand on their own; for other types the whole table is copied so the indices in
  // values still resolve when the snapshot is written back later.
  if (!storage.isFloat()) captured.data = storage.data();
  return captured;
}

CAudioParamUndoStep::CRecord CAudioParamUndoStep::captureBefore(const CAudioParamChange& change,
                                                                const CAudioParamStorage& storage) {
  CRecord record;
  record.group = change.group;
  record.firstElement = change.firstElement;
  record.elementCount = change.elementCount;
  record.elementSize = change.elementSize;
  record.dataType = change.dataType;
  record.flags = change.flags;
  // A whole-list change snapshots as many elements as the group holds now rather than the change's
  // count; e.g. a group of 6 elements under a 2-element change captures 6.
  const std::int32_t count =
      change.isWholeList() ? storage.elementCount(change.group) : change.elementCount;
  record.before = capture(storage, change.group, change.firstElement, count);
  return record;
}

void CAudioParamUndoStep::recordAfter(CAudioParam& param, CRecord&& record,
                                      const CAudioParamStorage& storage) {
  const bool wholeList = (record.flags & CAudioParamChange::kWholeList) != 0;
  // Counted again after the change, since a whole-list change can grow or shrink the group, so
  // before and after may hold different element counts.
  const std::int32_t count = wholeList ? storage.elementCount(record.group) : record.elementCount;
  record.after = capture(storage, record.group, record.firstElement, count);
  // The entry is created on the first change to this parameter; later changes append to it,
  // keeping their order.
  CEntry& entry = entries[param.fullName()];
  entry.param = &param;
  entry.records.push_back(std::move(record));
}

std::size_t CAudioParamUndoStep::changeCount() const {
  std::size_t count = 0;
  for (const auto& [path, entry] : entries) count += entry.records.size();
  return count;
}

bool CAudioParamUndoStep::canMerge(const CAudioParamUndoStep& newer) const {
  // The structure must match exactly: the same paths in the same sorted order and, record by
  // record, the same group, range, element size and flags. Values are not compared.
  if (!mergeable || !newer.mergeable || key != newer.key) return false;
  if (entries.size() != newer.entries.size()) return false;
  auto other = newer.entries.begin();
  for (const auto& [path, entry] : entries) {
    if (path != other->first || entry.records.size() != other->second.records.size()) return false;
    for (std::size_t k = 0; k < entry.records.size(); ++k) {
      const CRecord& mine = entry.records[k];
      const CRecord& theirs = other->second.records[k];
      if (mine.group != theirs.group || mine.firstElement != theirs.firstElement ||
          mine.elementCount != theirs.elementCount || mine.elementSize != theirs.elementSize ||
          mine.flags != theirs.flags) {
        return false;
      }
    }
    ++other;
  }
  return true;
}

void CAudioParamUndoStep::takeAfterValues(CAudioParamUndoStep& newer) {
  auto other = newer.entries.begin();
  for (auto& [path, entry] : entries) {
    for (std::size_t k = 0; k < entry.records.size(); ++k) {
      // Only the after values move over, so undoing the merged step still returns to the state
      // before the first one. The lockstep iteration relies on canMerge having matched the paths
      // and record counts.
      entry.records[k].after = std::move(other->second.records[k].after);
    }
    ++other;
  }
}

CErrorPtr CAudioParamUndoStep::write(CAudioParam& param, const CRecord& record,
                                     const CValues& values, CAudioParamGuard& guard) {
  CAudioParamChange change;
  change.group = record.group;
  change.firstElement = record.firstElement;
  change.elementCount = values.elementCount;
  change.elementSize = record.elementSize;
  change.dataType = record.dataType;
  change.flags = record.flags;
  change.isUndoReplay = true;
  change.values = values.values.data();
  // Non-float changes point at the table that was copied together with these values.
  change.data = record.dataType == CAudioParamDataType::kFloat ? nullptr : &values.data;
  QLN_TRY(param.applyChange(change, &guard));
  return nullptr;
}

CErrorPtr CAudioParamUndoStep::writeBack(bool before, CAudioParamGuard& guard) const {
  for (const auto& [path, entry] : entries) {
    if (before) {
      // Walks the records backward, so when several changes touched the same elements, the
      // earliest before values are written last.
      for (auto record = entry.records.rbegin(); record != entry.records.rend(); ++record) {
        // The first failing write stops the replay; writes already applied stay in place.
        QLN_TRY(write(*entry.param, *record, record->before, guard));
      }
    } else {
      for (const CRecord& record : entry.records) {
        QLN_TRY(write(*entry.param, record, record.after, guard));
      }
    }
  }
  return nullptr;
}

}  // namespace qln

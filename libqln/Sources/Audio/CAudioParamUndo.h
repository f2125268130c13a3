#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioParamUndoStep.h"
#include "Core/CError.h"

namespace qln {

class CAudioParamCollector;
class CObject;

// The undo history of parameter changes: submitted steps and the current
// position. A step is opened with beginStep, carried by the guard of the
// changes it records, and handed back with submitStep. Undo and redo write a
// step's values back without recording, with their notifications collected
// in one batch delivered at the end.
//
// A plain class: an object that hosts the history (the interface base) owns
// it as a member, reads its settings with readSettings, and turns its change
// callback into an event of its own with COwnerEvent.
// [any thread, not the audio thread]; the steps and the position are guarded
// by the history's own lock, which is never held while parameters change.
class CAudioParamUndo {
  using CStepPtr = std::shared_ptr<const CAudioParamUndoStep>;

 public:
  static constexpr const char* kAttrUndoCountMax = "undo-count-max";
  // The event COwnerEvent runs on the owner.
  static constexpr const char* kEventHistoryChange = "undo-history-change";
  static constexpr const char* kHistoryStart = "Undo history start";
  // A maximum below kSmallestCountMax is taken as kRaisedCountMax.
  static constexpr std::int32_t kSmallestCountMax = 5;
  static constexpr std::int32_t kRaisedCountMax = 4;
  static constexpr std::int32_t kDefaultCountMax = 32;

  // Told after the history changed (submit, merge, undo, redo, clear), on the
  // thread that changed it, outside the history's lock.
  class CListener {
   public:
    virtual ~CListener() = default;
    virtual void onUndoHistoryChange(CAudioParamUndo& history) = 0;
  };

  // A history kept aside: the steps and the position of one program while
  // another program's history is the live one. Opaque to its keeper.
  class CSlot {
   private:
    friend class CAudioParamUndo;
    std::vector<CStepPtr> steps;
    std::int32_t position = 0;
  };

  // Runs kEventHistoryChange on its owner object; the owner subscribes it
  // with setListener.
  class COwnerEvent : public CListener {
   public:
    explicit COwnerEvent(CObject& eventOwner) : owner(eventOwner) {}
    void onUndoHistoryChange(CAudioParamUndo& history) override;

   private:
    CObject& owner;
  };

  // Undo and redo count their guards in `collector` and deliver their
  // notifications through it; may be null.
  explicit CAudioParamUndo(CAudioParamCollector* collector = nullptr);
  CAudioParamUndo(const CAudioParamUndo&) = delete;
  CAudioParamUndo& operator=(const CAudioParamUndo&) = delete;

  // For an owner that finds its collector after constructing the history;
  // before the history is used.
  void setCollector(CAudioParamCollector* collector) { paramCollector = collector; }
  // Reads `undo-count-max` from the owner; absent keeps the default.
  void readSettings(const CObject& owner);
  // Below kSmallestCountMax becomes kRaisedCountMax.
  void setCountMax(std::int32_t count);
  std::int32_t countMax() const;

  // Not owned; null removes it.
  void setListener(CListener* newListener);

  // A new, empty step; put it on the guard of the changes it should record.
  std::unique_ptr<CAudioParamUndoStep> beginStep(
      std::string_view name, bool mergeable = false,
      std::int32_t mergeKey = CAudioParamUndoStep::kNoMergeKey);
  // Discards a step without changes, merges a step into the newest one when
  // canMerge allows, else drops the redo part, makes room under the maximum
  // and appends the step as the new position.
  void submitStep(std::unique_ptr<CAudioParamUndoStep> step);
  // Writes the step before the position back (before values) and moves the
  // position back; does nothing at the start.
  CErrorPtr undo();
  // Writes the step after the position (after values) and moves on.
  CErrorPtr redo();
  void clear();
  // Swaps the live steps and position with those kept in `slot`.
  void exchange(CSlot& slot);

  // kHistoryStart, then the step names; `position` is the index in `names`
  // of the current state (0: nothing applied).
  void historyNames(std::vector<std::string>& names, std::int32_t& position) const;
  std::int32_t stepCount() const;

 private:
  CErrorPtr writeBack(const CStepPtr& step, bool before);
  void changed();

  CAudioParamCollector* paramCollector;
  mutable std::mutex lock;
  std::vector<CStepPtr> steps;
  // Steps applied: steps[position - 1] is the one undo writes back.
  std::int32_t position = 0;
  std::int32_t maxSteps = kDefaultCountMax;
  CListener* listener = nullptr;
};

}  // namespace qln

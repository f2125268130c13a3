/*
 * Keeps the undo history as a vector of shared const steps plus a position that counts the applied
 * ones. submitStep either folds a new step into the newest one, or cuts off the redo part, trims
 * the oldest steps and appends. undo and redo move the position under the lock, then write the
 * chosen step back outside it, inside one guard batch. Each call that alters the steps or the
 * position ends with changed().
 */
#include "Audio/CAudioParamUndo.h"

#include <utility>

#include "Audio/CAudioParamGuard.h"
#include "Core/CObject.h"

namespace qln {

void CAudioParamUndo::COwnerEvent::onUndoHistoryChange(CAudioParamUndo&) {
  owner.notifyListeners(kEventHistoryChange).report();
}

CAudioParamUndo::CAudioParamUndo(CAudioParamCollector* collector) : paramCollector(collector) {}

void CAudioParamUndo::readSettings(const CObject& owner) {
  // Without the attribute, maxSteps keeps kDefaultCountMax; a present value still goes through
  // setCountMax's raising.
  if (owner.hasAttr(kAttrUndoCountMax)) setCountMax(owner.getAttrInt(kAttrUndoCountMax));
}

void CAudioParamUndo::setCountMax(std::int32_t count) {
  std::lock_guard hold(lock);
  // Example: a count of 3 becomes 4, while 5 stays 5; zero and negative counts also become 4.
  maxSteps = count < kSmallestCountMax ? kRaisedCountMax : count;
}

std::int32_t CAudioParamUndo::countMax() const {
  std::lock_guard hold(lock);
  return maxSteps;
}

void CAudioParamUndo::setListener(CListener* newListener) {
  std::lock_guard hold(lock);
  listener = newListener;
}

std::unique_ptr<CAudioParamUndoStep> CAudioParamUndo::beginStep(std::string_view name,
                                                                bool mergeable,
                                                                std::int32_t mergeKey) {
  return std::make_unique<CAudioParamUndoStep>(name, mergeable, mergeKey);
}

void CAudioParamUndo::submitStep(std::unique_ptr<CAudioParamUndoStep> step) {
  // A null step, or one that recorded nothing, leaves the history alone and tells no listener.
  if (!step || step->changeCount() == 0) return;
  {
    std::lock_guard hold(lock);
    // The newest step is merged into only while it is the current one and
    // no other history refers to it, so a step handed out for undo stays as
    // it was.
    if (position > 0 && position == static_cast<std::int32_t>(steps.size()) &&
        steps.back().use_count() == 1 && steps.back()->canMerge(*step)) {
      // The history stores pointers to const; the cast lets the newest step take over the new
      // step's after values while its own before values stay.
      std::const_pointer_cast<CAudioParamUndoStep>(steps.back())->takeAfterValues(*step);
    } else {
      // Drops the redo part: with 5 steps at position 3, two are discarded before the new step
      // goes in.
      steps.resize(static_cast<std::size_t>(position));
      while (static_cast<std::int32_t>(steps.size()) >= maxSteps) steps.erase(steps.begin());
      steps.push_back(std::move(step));
      position = static_cast<std::int32_t>(steps.size());
    }
  }
  changed();
}

CErrorPtr CAudioParamUndo::undo() {
  CStepPtr step;
  {
    std::lock_guard hold(lock);
    if (position == 0) return nullptr;
    // Pre-decrement: at position 3, steps[2] is chosen and the position becomes 2 before the write
    // runs, so the position has moved even if the write fails.
    step = steps[static_cast<std::size_t>(--position)];
  }
  QLN_TRY(writeBack(step, true));
  return nullptr;
}

CErrorPtr CAudioParamUndo::redo() {
  CStepPtr step;
  {
    std::lock_guard hold(lock);
    if (position >= static_cast<std::int32_t>(steps.size())) return nullptr;
    // Post-increment: at position 2, steps[2] is replayed with its after values and the position
    // becomes 3.
    step = steps[static_cast<std::size_t>(position++)];
  }
  QLN_TRY(writeBack(step, false));
  return nullptr;
}

CErrorPtr CAudioParamUndo::writeBack(const CStepPtr& step, bool before) {
  CErrorPtr error;
  {
    CAudioParamGuard guard(paramCollector);
    guard.beginBatch();
    error = step->writeBack(before, guard);
    // Runs whether or not the step's write failed, so notifications for the changes already
    // written are still delivered.
    guard.endBatch();
  }
  // Called on failure too, since the position already moved.
  changed();
  if (error) return QLN_PASS(error);
  return nullptr;
}

void CAudioParamUndo::clear() {
  {
    std::lock_guard hold(lock);
    steps.clear();
    position = 0;
  }
  changed();
}

void CAudioParamUndo::exchange(CSlot& slot) {
  {
    std::lock_guard hold(lock);
    steps.swap(slot.steps);
    std::swap(position, slot.position);
  }
  changed();
}

void CAudioParamUndo::historyNames(std::vector<std::string>& names, std::int32_t& current) const {
  std::lock_guard hold(lock);
  // names[0] is the start entry, so names[k] is step k-1 and the position indexes names directly.
  names.assign(1, kHistoryStart);
  for (const CStepPtr& step : steps) names.push_back(step->name());
  current = position;
}

std::int32_t CAudioParamUndo::stepCount() const {
  std::lock_guard hold(lock);
  return static_cast<std::int32_t>(steps.size());
}

void CAudioParamUndo::changed() {
  CListener* current = nullptr;
  {
    std::lock_guard hold(lock);
    // Only the pointer is copied under the lock; the call happens after it is released, so a
    // listener can call back into countMax or historyNames without blocking on this mutex.
    current = listener;
  }
  if (current) current->onUndoHistoryChange(*this);
}

}  // namespace qln

#pragma once

#include <vector>

#include "Audio/CAudioParamChange.h"
#include "Core/CError.h"

namespace qln {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamUndoStep;

// The context of one operation on parameters, held by one thread for its
// duration: every parameter operation takes the parameter's lock through it,
// and nested operations (a filter writing its destination inside its source's
// change, a preset loading many parameters, undo writing a step back) pass
// the same guard on, so a parameter the guard already holds is not locked
// again. Each parameter is locked only for its own operation, inner ones
// included, and released when that operation ends, so parameters are locked
// in the order changes flow (source before destination).
//
// The guard also carries the open undo step, the batch of notifications and
// the enumerated registries' hooks its changes are waiting for: a registry's
// locks come before any parameter's, so a hook runs once the guard holds no
// parameter lock any more, still within the same operation (same undo step
// and batch). Creating one counts in the collector's active-change counter,
// ending it counts out. [any thread, not the audio thread]: the host's,
// the editor's, a host binding's own.
class CAudioParamGuard {
 public:
  // `collector` may be null (a parameter outside any collector).
  explicit CAudioParamGuard(CAudioParamCollector* collector);
  ~CAudioParamGuard();
  CAudioParamGuard(const CAudioParamGuard&) = delete;
  CAudioParamGuard& operator=(const CAudioParamGuard&) = delete;

  CAudioParamCollector* collector() const { return owner; }

  // Changes of storable and persistent parameters made through this guard
  // record their values in `step` (not owned; null: none).
  void setUndoStep(CAudioParamUndoStep* step) { undo = step; }
  CAudioParamUndoStep* undoStep() const { return undo; }

  // While a batch is open, notifications are collected instead of delivered.
  void beginBatch() { batching = true; }
  bool isBatching() const { return batching; }
  void append(const CAudioParamNotification& notification) { batch.push_back(notification); }
  // Closes the batch and delivers its notifications through the collector, in order.
  void endBatch();

  bool holds(const CAudioParam& param) const;

  // Remembers that `param`'s enumerated registry must hear of `change` (its
  // values are not kept: the hook reads the parameter).
  void deferSelectorHook(CAudioParam& param, const CAudioParamChange& change);
  // Runs the remembered hooks, in order, unless a parameter lock is still
  // held; the hooks' own changes may remember further ones, which run too.
  // Every writer calls it once its own lock is released.
  CErrorPtr runDeferredHooks();

  // Holds one parameter's lock for one operation, unless the guard already
  // holds it.
  class CHold {
   public:
    CHold(CAudioParamGuard& guard, const CAudioParam& param);
    ~CHold();
    CHold(const CHold&) = delete;
    CHold& operator=(const CHold&) = delete;

   private:
    CAudioParamGuard& owner;
    const CAudioParam* locked = nullptr;
  };

 private:
  CAudioParamCollector* owner;
  CAudioParamUndoStep* undo = nullptr;
  bool batching = false;
  std::vector<CAudioParamNotification> batch;
  std::vector<const CAudioParam*> held;
  struct CDeferredHook {
    CAudioParam* param;
    CAudioParamChange change;
  };
  std::vector<CDeferredHook> deferred;
  bool runningHooks = false;
};

}  // namespace qln

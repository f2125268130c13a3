#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamValues.h"
#include "Core/CObject.h"

namespace qln {

class CAudioParamCollector;
class CAudioParamDef;
class CAudioParamGuard;
class CInputStream;
class COutputStream;
struct CAudioParamInfo;

// A live parameter: the values of one declared parameter in one plug-in
// instance. Created by the parameter collector at the parameter's path in the
// instance tree and bound to its definition, whose defaults it starts from.
//
// Writers (host automation, the editor's interface, presets, undo) change it
// only through applyChange, under the parameter's own lock (a mutex) taken
// through a CAudioParamGuard; the guard is passed on to nested operations.
// Each change republishes the values into atomics (CAudioParamValues), which
// value() reads without a lock, so the audio thread never blocks on a writer
// and a filter can read its other sources while it holds its source's lock.
class CAudioParam : public CObject {
 public:
  static constexpr const char* kMsgNoDefinition =
      "@qlnstr_CAudioParam_applyChange_NoDefinition Parameter '%1' has no definition.";
  static constexpr const char* kMsgTypeMismatch =
      "@qlnstr_CAudioParam_applyChange_TypeMismatch Change of layout esize=%1, dtype=%2 refused "
      "by parameter '%3' (esize=%4, dtype=%5).";
  static constexpr const char* kMsgInvalidChange =
      "@qlnstr_CAudioParam_applyChange_InvalidChange Invalid change (group %1, element %2) of "
      "parameter '%3'.";
  static constexpr const char* kLogUnexpectedLoadElement =
      "Unexpected LoadElement %i (expected %i).";

  // Sees every change of this parameter from inside it, before the
  // notification: a terminal raises its slot's flag, a process its state's,
  // the editor interface queues the value for its client. Must be quick and
  // must not change parameters (the lock is held). See
  // docs/parameter-changes.md.
  class CLockedObserver {
   public:
    virtual ~CLockedObserver() = default;
    // [any thread, not the audio thread, under the parameter's lock]
    virtual void onChangeLocked(CAudioParam& param, const CAudioParamChange& change) = 0;
  };

  // Derives other parameters from this one (the parameter filters): runs
  // inside every change of it, after the notification, still under its lock
  // and with the same guard, so its writes to its destinations join the
  // change's undo step and batch. See docs/parameter-changes.md.
  class CDeriveHook {
   public:
    virtual ~CDeriveHook() = default;
    // [any thread, not the audio thread, under the source's lock]
    virtual CErrorPtr deriveFromSource(CAudioParam& source, const CAudioParamChange& change,
                                       CAudioParamGuard& guard) = 0;
  };

  // The enumerated registry named by the definition's `param-registry`, for
  // which this parameter selects a stored preset: runs after every change,
  // within the same operation (same guard, undo step and batch), once the
  // writer's thread holds no parameter lock, because the registry's locks
  // come first; it applies the selected preset. See
  // docs/parameter-changes.md.
  class CSelectorHook {
   public:
    virtual ~CSelectorHook() = default;
    // [any thread, not the audio thread, no parameter lock held]
    virtual CErrorPtr applySelection(CAudioParam& param, const CAudioParamChange& change,
                                     CAudioParamGuard& guard) = 0;
  };

  CAudioParam();
  ~CAudioParam() override;

  // Binds the definition and starts from its default values; the collector
  // counts the guards and receives the notifications (may be null).
  // [host main thread], before the parameter is used.
  void bind(const CAudioParamDef& definition, CAudioParamCollector* collector);
  const CAudioParamDef* definition() const { return def; }
  // Null until bound.
  const CAudioParamInfo* info() const;
  CAudioParamCollector* collector() const { return paramCollector; }

  // ---- Writers; `guard` null takes a guard of its own. ----

  // Value 0 of element `element` (the element's other values stay).
  CErrorPtr setValue(std::int32_t group, std::int32_t element, double value, CObject* source,
                     CAudioParamGuard* guard = nullptr);
  // `count` elements from `first` on, elementSize values each.
  CErrorPtr setValues(std::int32_t group, std::int32_t first, std::int32_t count,
                      const double* values, CObject* source, CAudioParamGuard* guard = nullptr);
  // String and raw parameters: the text or block enters a data table first.
  CErrorPtr setString(std::int32_t group, std::int32_t element, std::string_view text,
                      CObject* source, CAudioParamGuard* guard = nullptr);
  CErrorPtr setRaw(std::int32_t group, std::int32_t element, const std::vector<std::uint8_t>& bytes,
                   CObject* source, CAudioParamGuard* guard = nullptr);
  // The one path every change takes: fills missing elements from the
  // defaults, records undo data, writes, tells the locked observers, notifies (or
  // appends to the guard's batch), runs the derive hooks and, once the lock is
  // released, the enumerated registry's hook.
  CErrorPtr applyChange(const CAudioParamChange& change, CAudioParamGuard* guard = nullptr);
  // Group g takes the definition's default group g (empty when the defaults
  // have fewer groups); -1 resets every group up to the larger of the live
  // and default group counts; the reserved group takes the definition's
  // default element array again.
  CErrorPtr resetToDefaults(std::int32_t group, CObject* source, CAudioParamGuard* guard = nullptr);

  // The definition's path, then the storage record of all groups (-1) or one.
  CErrorPtr save(COutputStream& stream, std::int32_t group, CAudioParamGuard* guard = nullptr);
  // Reads such a record (see the source for the group -1, group g and
  // reserved-group rules). A persistent parameter is read past and kept
  // unless `includePersistent`. Nothing changes when the record is refused.
  CErrorPtr load(CInputStream& stream, std::int32_t group, std::int32_t element,
                 bool includePersistent, CAudioParamGuard* guard = nullptr);

  // ---- Readers ----

  // Value `index` of (group, element), the default element where the group
  // lacks it; a single-group parameter reads group 0 and a single-element
  // one element 0. Lock-free. [any thread, the audio thread included]
  double value(std::int32_t group, std::int32_t element, std::int32_t index = 0) const;
  // [any thread]
  std::int32_t groupCount() const { return published.groupCount(); }
  std::int32_t elementCount(std::int32_t group) const { return published.elementCount(group); }
  // Changes with every change; a reader compares it with the one it last saw.
  std::uint64_t revision() const { return published.revision(); }
  // The string of a string parameter's (group, element), with the default
  // fallback. Takes the lock. [any thread, not the audio thread]
  std::string stringValue(std::int32_t group, std::int32_t element,
                          CAudioParamGuard* guard = nullptr) const;
  // A copy of the storage. Takes the lock. [any thread, not the audio thread]
  CAudioParamStorage copyStorage(CAudioParamGuard* guard = nullptr) const;

  // ---- Hooks, set up while the tree is built [host main thread] ----

  void addLockedObserver(CLockedObserver& observer);
  void removeLockedObserver(CLockedObserver& observer);
  void addDeriveHook(CDeriveHook& hook);
  void removeDeriveHook(CDeriveHook& hook);
  // Not owned; null removes it.
  void setSelectorHook(CSelectorHook* hook);

 private:
  friend class CAudioParamGuard;

  CErrorPtr change(const CAudioParamChange& requested, CAudioParamGuard& guard);
  CErrorPtr changeLocked(const CAudioParamChange& requested, CAudioParamGuard& guard);
  // Called by the guard once it holds no parameter lock.
  CErrorPtr runSelectorHook(const CAudioParamChange& change, CAudioParamGuard& guard);
  CErrorPtr resetLocked(std::int32_t group, CObject* source, CAudioParamGuard& guard);
  CErrorPtr loadLocked(CInputStream& stream, std::int32_t group, std::int32_t element,
                       bool includePersistent, CAudioParamGuard& active);
  void extendFromDefaults(CAudioParamChange& change, std::vector<double>& values,
                          CAudioParamData& table) const;
  void notify(const CAudioParamChange& change, CAudioParamGuard& guard);
  CErrorPtr loadAllGroups(const CAudioParamStorage& read, CAudioParamGuard& guard);
  CErrorPtr loadGroup(const CAudioParamStorage& read, std::int32_t group, std::int32_t element,
                      CAudioParamGuard& guard);
  CErrorPtr loadReservedElement(const CAudioParamStorage& read, std::int32_t element,
                                CAudioParamGuard& guard);
  CAudioParamChange changeFor(std::int32_t group, std::int32_t first, std::int32_t count,
                              CObject* source) const;
  std::int32_t groupIndex(std::int32_t group) const;
  std::int32_t elementIndex(std::int32_t element) const;
  CErrorPtr resetGroup(std::int32_t group, CObject* source, CAudioParamGuard& guard);

  mutable std::mutex lock;
  const CAudioParamDef* def = nullptr;
  CAudioParamCollector* paramCollector = nullptr;
  CAudioParamStorage storage;
  CAudioParamValues published;
  std::vector<CLockedObserver*> lockedObservers;
  std::vector<CDeriveHook*> deriveHooks;
  // Atomic, so attaching it never waits for a change in progress.
  std::atomic<CSelectorHook*> selectorHook = nullptr;
};

}  // namespace qln

/*
 * Implements the live parameter. Writers build a CAudioParamChange and send it through change().
 * Under the parameter's hold, changeLocked widens the change from the defaults, records undo data,
 * writes storage and republishes the atomics. It then tells the locked observers, notifies or
 * batches, and runs the derive hooks. The selector hook is only queued on the guard and runs once
 * no hold remains. Reset and load turn the defaults or a read record into changes on that same
 * path, so undo and notification cover them too. Readers use the published atomics without the
 * lock, except stringValue and copyStorage, which hold it.
 */
#include "Audio/CAudioParam.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamGuard.h"
#include "Audio/CAudioParamUndoStep.h"
#include "Core/CDebugLog.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qln {

namespace {

// Room for the trace line with two formatted integers.
constexpr std::size_t kTraceLineBytes = 96;

// Erase-remove drops every occurrence of the item's pointer, so one call removes an observer added
// twice; an item not in the list changes nothing.
template <class T>
void removeFrom(std::vector<T*>& list, T& item) {
  list.erase(std::remove(list.begin(), list.end(), &item), list.end());
}

}  // namespace

CAudioParam::CAudioParam() = default;
CAudioParam::~CAudioParam() = default;

// Not locked: a parameter is bound before it is shared, and the collector
// binds it under its tree lock, which must not come before a parameter's.
void CAudioParam::bind(const CAudioParamDef& definition, CAudioParamCollector* collector) {
  // Storage starts as a copy of the definition's defaults and is published at once, so value()
  // returns the defaults before any change.
  def = &definition;
  paramCollector = collector;
  storage = definition.info().defaults;
  published.publish(storage);
}

const CAudioParamInfo* CAudioParam::info() const {
  return def ? &def->info() : nullptr;
}

std::int32_t CAudioParam::groupIndex(std::int32_t group) const {
  // A single-group parameter folds every group onto 0, except kReservedGroup, which keeps its own
  // index; e.g. group 3 becomes group 0, and the reserved group stays itself.
  const bool single = def && def->info().isSingleGroup;
  return single && group != CAudioParamChange::kReservedGroup ? 0 : group;
}

std::int32_t CAudioParam::elementIndex(std::int32_t element) const {
  // On a single-element parameter any element maps to 0, so a write to element 5 lands on element
  // 0.
  return def && def->info().isSingleElement ? 0 : element;
}

CAudioParamChange CAudioParam::changeFor(std::int32_t group, std::int32_t first, std::int32_t count,
                                         CObject* source) const {
  // Layout is taken from the definition, so changeLocked's size and type check passes for float
  // parameters; when unbound, the layout stays at the change's defaults and changeLocked refuses
  // the write with kMsgNoDefinition.
  CAudioParamChange change;
  change.group = group;
  change.firstElement = first;
  change.elementCount = count;
  change.source = source;
  if (def) {
    change.elementSize = def->info().elementSize;
    change.dataType = def->info().dataType;
  }
  return change;
}

// ---- Writers ----

CErrorPtr CAudioParam::setValue(std::int32_t group, std::int32_t element, double value,
                                CObject* source, CAudioParamGuard* guard) {
  CAudioParamChange change = changeFor(group, element, 1, source);
  // Always typed float, so on a string or raw parameter changeLocked refuses this as a type
  // mismatch; those use setString and setRaw.
  change.dataType = CAudioParamDataType::kFloat;
  // Holds one whole element: value 0 is the new value, and values 1 to elementSize-1 are copied
  // from the current element; e.g. elementSize 3 writes {value, old[1], old[2]}.
  std::vector<double> values(static_cast<std::size_t>(change.elementSize));
  for (std::int32_t index = 1; index < change.elementSize; ++index) {
    // this->value folds the indices the same way changeLocked will, so the copied values come from
    // the element that is about to be written.
    values[static_cast<std::size_t>(index)] = this->value(group, element, index);
  }
  values[0] = value;
  change.values = values.data();
  QLN_TRY(applyChange(change, guard));
  return nullptr;
}

CErrorPtr CAudioParam::setValues(std::int32_t group, std::int32_t first, std::int32_t count,
                                 const double* values, CObject* source, CAudioParamGuard* guard) {
  CAudioParamChange change = changeFor(group, first, count, source);
  // values must hold count times elementSize doubles, element after element.
  change.dataType = CAudioParamDataType::kFloat;
  change.values = values;
  QLN_TRY(applyChange(change, guard));
  return nullptr;
}

CErrorPtr CAudioParam::setString(std::int32_t group, std::int32_t element, std::string_view text,
                                 CObject* source, CAudioParamGuard* guard) {
  CAudioParamData table;
  // The change's one value is the text's index in this local table, stored as a double; the table
  // travels with the change as its data.
  const double index = table.addString(text);
  CAudioParamChange change = changeFor(group, element, 1, source);
  change.dataType = CAudioParamDataType::kString;
  change.values = &index;
  change.data = &table;
  QLN_TRY(applyChange(change, guard));
  return nullptr;
}

CErrorPtr CAudioParam::setRaw(std::int32_t group, std::int32_t element,
                              const std::vector<std::uint8_t>& bytes, CObject* source,
                              CAudioParamGuard* guard) {
  CAudioParamData table;
  // Same pattern as setString, with the byte block as the table's item.
  const double index = table.addRaw(bytes);
  CAudioParamChange change = changeFor(group, element, 1, source);
  change.dataType = CAudioParamDataType::kRaw;
  change.values = &index;
  change.data = &table;
  QLN_TRY(applyChange(change, guard));
  return nullptr;
}

CErrorPtr CAudioParam::applyChange(const CAudioParamChange& change, CAudioParamGuard* guard) {
  // A caller's guard is reused, so the change joins its undo step, batch and held locks; otherwise
  // a guard on the collector is built for this change alone and ends on return.
  if (guard) {
    QLN_TRY(this->change(change, *guard));
    return nullptr;
  }
  CAudioParamGuard own(paramCollector);
  QLN_TRY(this->change(change, own));
  return nullptr;
}

// The enumerated registry's hook takes that registry's locks, which come
// before any parameter's: it runs once this change's lock (and any lock the
// guard holds around it) is released, still under the same guard.
CErrorPtr CAudioParam::change(const CAudioParamChange& requested, CAudioParamGuard& guard) {
  // If changeLocked fails, QLN_TRY returns before any deferred hook runs.
  QLN_TRY(changeLocked(requested, guard));
  QLN_TRY(guard.runDeferredHooks());
  return nullptr;
}

CErrorPtr CAudioParam::runSelectorHook(const CAudioParamChange& change, CAudioParamGuard& guard) {
  // Loaded once, so a hook cleared concurrently by setSelectorHook is either run whole or skipped;
  // null means no registry is attached.
  if (CSelectorHook* hook = selectorHook.load())
    QLN_TRY(hook->applySelection(*this, change, guard));
  return nullptr;
}

CErrorPtr CAudioParam::changeLocked(const CAudioParamChange& requested, CAudioParamGuard& guard) {
  // The hold lasts to the end of the function, across the observer, notification and derive-hook
  // calls, and every early error return releases it too.
  CAudioParamGuard::CHold hold(guard, *this);
  if (!def) return QLN_ERROR(kMsgNoDefinition, fullName());
  const CAudioParamInfo& information = def->info();
  // Element size and data type must match the definition exactly; e.g. a float change to a string
  // parameter is refused here, with both layouts in the message.
  if (requested.elementSize != information.elementSize ||
      requested.dataType != information.dataType) {
    return QLN_ERROR(kMsgTypeMismatch, requested.elementSize, static_cast<int>(requested.dataType),
                     fullName(), information.elementSize, static_cast<int>(information.dataType));
  }
  // Checked on the requested indices, before any single-group or single-element folding.
  if (requested.group < 0 || requested.firstElement < 0 || requested.elementCount < 0) {
    return QLN_ERROR(kMsgInvalidChange, requested.group, requested.firstElement, fullName());
  }
  // A copy, because folding and extendFromDefaults rewrite the indices and the value pointers,
  // while the caller's change stays untouched.
  CAudioParamChange change = requested;
  change.group = groupIndex(change.group);
  change.firstElement = elementIndex(change.firstElement);
  // values and table back the widened change's pointers, so they live until the function returns,
  // through the observer, notification and derive calls.
  std::vector<double> values;
  CAudioParamData table;
  extendFromDefaults(change, values, table);

  // Undo data is captured only when the guard carries an undo step and the parameter is storable
  // or persistent; the before state is taken from storage ahead of the write.
  CAudioParamUndoStep* step = guard.undoStep();
  std::optional<CAudioParamUndoStep::CRecord> record;
  if (step && (information.isStorable || information.isPersistent)) {
    record = CAudioParamUndoStep::captureBefore(change, storage);
  }
  // Storage is fully written before publish makes it visible to value() readers.
  storage.write(change);
  published.publish(storage);
  // The after state is recorded only once storage holds the new values.
  if (record) step->recordAfter(*this, std::move(*record), storage);

  // Observers run in registration order, all before the notification, while the lock is still
  // held.
  for (CLockedObserver* observer : lockedObservers) observer->onChangeLocked(*this, change);
  // The notification carries the widened indices, so listeners also see the elements filled from
  // the defaults.
  notify(change, guard);
  // Only queued here; the guard runs it from runDeferredHooks once no parameter hold remains.
  if (selectorHook.load()) guard.deferSelectorHook(*this, change);
  // Derive hooks run last, under the lock and with the same guard; the first failing hook stops
  // the rest, and its error is returned after storage has already been written and notified.
  for (CDeriveHook* hook : deriveHooks) QLN_TRY(hook->deriveFromSource(*this, change, guard));
  return nullptr;
}

// A change that starts past the group's last element first creates the
// missing elements from the default element array, as part of the same change.
void CAudioParam::extendFromDefaults(CAudioParamChange& change, std::vector<double>& values,
                                     CAudioParamData& table) const {
  if (change.group == CAudioParamChange::kReservedGroup || change.isWholeList()) return;
  const std::int32_t count = storage.elementCount(change.group);
  // A change that starts exactly at the current count appends without a gap, so nothing is filled;
  // reserved-group and whole-list changes are never widened.
  if (change.firstElement <= count) return;
  const bool isFloat = change.dataType == CAudioParamDataType::kFloat;
  // For string or raw data, the copy starts with the change's own items, so the change's indices
  // still apply to it, and filled items can be added without touching the caller's table.
  if (!isFloat && change.data) table = *change.data;
  // Each missing element takes the default element for its position, or zeros when there is none;
  // e.g. count 2, firstElement 4 and elementSize 1 put the defaults for elements 2 and 3 first.
  for (std::int32_t element = count; element < change.firstElement; ++element) {
    const double* fallback = storage.defaultElementFor(element);
    for (std::int32_t index = 0; index < change.elementSize; ++index) {
      const double value = fallback ? fallback[index] : 0.0;
      // A non-float default value is an index into storage's table, so the item it names is
      // re-added to the change's table and the new index is used; an index naming no item is kept
      // as it is.
      const CAudioParamDataItem* item =
          isFloat ? nullptr : storage.data().itemAt(CAudioParamData::toIndex(value));
      values.push_back(item ? table.addItem(*item) : value);
    }
  }
  // The caller's values follow the filled ones, and the change then starts at the old count; e.g.
  // count 2, first 4 and elementCount 1 become first 2 and elementCount 3.
  values.insert(values.end(), change.values, change.values + change.valueCount());
  change.elementCount += change.firstElement - count;
  change.firstElement = count;
  change.values = values.data();
  if (!isFloat) change.data = &table;
}

void CAudioParam::notify(const CAudioParamChange& change, CAudioParamGuard& guard) {
  // The change's indices, flags and source are copied into a notification; a batching guard keeps
  // it, otherwise it goes straight to the collector, and with neither it is dropped.
  CAudioParamNotification notification;
  notification.param = this;
  notification.group = change.group;
  notification.firstElement = change.firstElement;
  notification.elementCount = change.elementCount;
  notification.flags = change.flags;
  notification.source = change.source;
  notification.isUndoReplay = change.isUndoReplay;
  notification.isPresetLoad = change.isPresetLoad;
  if (guard.isBatching()) {
    guard.append(notification);
  } else if (paramCollector) {
    paramCollector->notifyChange(notification);
  }
}

CErrorPtr CAudioParam::resetToDefaults(std::int32_t group, CObject* source,
                                       CAudioParamGuard* guard) {
  // own is always built, with a null collector when a caller's guard is given, and is then left
  // unused.
  CAudioParamGuard own(guard ? nullptr : paramCollector);
  CAudioParamGuard& active = guard ? *guard : own;
  QLN_TRY(resetLocked(group, source, active));
  // Called after resetLocked's hold has ended, so hooks deferred by the nested changes can run
  // with no parameter lock held.
  QLN_TRY(active.runDeferredHooks());
  return nullptr;
}

CErrorPtr CAudioParam::resetLocked(std::int32_t group, CObject* source, CAudioParamGuard& guard) {
  // The hold spans every group, so a full reset is one locked operation; each nested change takes
  // its own hold through the same guard.
  CAudioParamGuard::CHold hold(guard, *this);
  if (!def) return QLN_ERROR(kMsgNoDefinition, fullName());
  // Any negative group, not only -1, resets all groups.
  if (group >= 0) {
    QLN_TRY(resetGroup(groupIndex(group), source, guard));
    return nullptr;
  }
  // Groups beyond the defaults are reset too, to an empty list; e.g. 5 live groups and 2 default
  // ones reset groups 0 to 4, and groups 2 to 4 end with no elements.
  const std::int32_t count = std::max(storage.groupCount(), def->info().defaults.groupCount());
  for (std::int32_t g = 0; g < count; ++g) QLN_TRY(resetGroup(g, source, guard));
  return nullptr;
}

CErrorPtr CAudioParam::resetGroup(std::int32_t group, CObject* source, CAudioParamGuard& guard) {
  const CAudioParamStorage& defaults = def->info().defaults;
  const std::int32_t count = defaults.elementCount(group);
  CAudioParamChange change = changeFor(group, 0, count, source);
  // kWholeList replaces the group's entire element list, so live elements past the default count
  // are dropped rather than kept.
  change.flags = CAudioParamChange::kWholeList;
  std::vector<double> values;
  defaults.readElements(group, 0, count, values);
  change.values = values.data();
  // String and raw defaults are indices into the definition's table, so that table goes with the
  // change.
  if (!defaults.isFloat()) change.data = &defaults.data();
  QLN_TRY(this->change(change, guard));
  return nullptr;
}

// ---- Records ----

CErrorPtr CAudioParam::save(COutputStream& stream, std::int32_t group, CAudioParamGuard* guard) {
  // The hold spans both writes, so the path and the record describe one state.
  CAudioParamGuard own(guard ? nullptr : paramCollector);
  CAudioParamGuard::CHold hold(guard ? *guard : own, *this);
  if (!def) return QLN_ERROR(kMsgNoDefinition, fullName());
  QLN_TRY(stream.writeString(def->fullName()));
  // Negative groups pass unfolded and mean all groups; on a single-group parameter any other group
  // is saved as group 0.
  QLN_TRY(storage.save(stream, group < 0 ? group : groupIndex(group)));
  return nullptr;
}

CErrorPtr CAudioParam::load(CInputStream& stream, std::int32_t group, std::int32_t element,
                            bool includePersistent, CAudioParamGuard* guard) {
  CAudioParamGuard own(guard ? nullptr : paramCollector);
  CAudioParamGuard& active = guard ? *guard : own;
  QLN_TRY(loadLocked(stream, group, element, includePersistent, active));
  QLN_TRY(active.runDeferredHooks());
  return nullptr;
}

CErrorPtr CAudioParam::loadLocked(CInputStream& stream, std::int32_t group, std::int32_t element,
                                  bool includePersistent, CAudioParamGuard& active) {
  CAudioParamGuard::CHold hold(active, *this);
  if (!def) return QLN_ERROR(kMsgNoDefinition, fullName());
  std::string definitionPath;
  QLN_TRY(stream.readString(definitionPath));
  const CAudioParamInfo& information = def->info();
  // The record is read into separate storage with this definition's layout and checked before any
  // change is made.
  CAudioParamStorage read;
  read.setLayout(information.elementSize, information.dataType, information.isSingleGroup,
                 information.isSingleElement);
  QLN_TRY(read.load(stream));
  QLN_TRY(information.checkStored(read));
  // A persistent parameter's record has still been read in full, so the stream stays positioned
  // after it; only applying it is skipped.
  if (information.isPersistent && !includePersistent) return nullptr;
  // A negative group replaces every group; kReservedGroup touches the default element array; any
  // other group takes the record's group 0.
  if (group < 0) {
    QLN_TRY(loadAllGroups(read, active));
  } else if (group == CAudioParamChange::kReservedGroup) {
    QLN_TRY(loadReservedElement(read, element, active));
  } else {
    QLN_TRY(loadGroup(read, groupIndex(group), element, active));
  }
  return nullptr;
}

// Every group, old and new, is written as a change of its whole element
// list, so the undo step holds both layouts and every group is notified.
CErrorPtr CAudioParam::loadAllGroups(const CAudioParamStorage& read, CAudioParamGuard& guard) {
  // Looping to the larger count means groups absent from the record are written as empty whole
  // lists.
  const std::int32_t count = std::max(storage.groupCount(), read.groupCount());
  for (std::int32_t g = 0; g < count; ++g) {
    CAudioParamChange change = changeFor(g, 0, read.elementCount(g), nullptr);
    change.flags = CAudioParamChange::kWholeList;
    change.isPresetLoad = true;
    std::vector<double> values;
    read.readElements(g, 0, change.elementCount, values);
    change.values = values.data();
    if (!read.isFloat()) change.data = &read.data();
    QLN_TRY(this->change(change, guard));
  }
  // This step bypasses change(), so it adds no notification or undo data of its own.
  storage.setGroupCount(read.groupCount());
  published.publish(storage);
  return nullptr;
}

CErrorPtr CAudioParam::loadGroup(const CAudioParamStorage& read, std::int32_t group,
                                 std::int32_t element, CAudioParamGuard& guard) {
  // A one-group load always reads the record's group 0, whatever group it is applied to.
  const std::int32_t available = read.elementCount(0);
  if (available == 0) {
    // An empty record resets the target group to its defaults instead of writing nothing.
    QLN_TRY(resetGroup(group, nullptr, guard));
    return nullptr;
  }
  // A negative element writes every record element from element 0; otherwise only record element 0
  // goes to `element`. There is no kWholeList, so target elements past the written range stay.
  const bool all = element < 0;
  CAudioParamChange change = changeFor(group, all ? 0 : element, all ? available : 1, nullptr);
  change.isPresetLoad = true;
  std::vector<double> values;
  read.readElements(0, 0, change.elementCount, values);
  change.values = values.data();
  if (!read.isFloat()) change.data = &read.data();
  QLN_TRY(this->change(change, guard));
  return nullptr;
}

// The reserved group holds the default element array, which a record can
// only replace at element 0 or extend by one element at its end.
CErrorPtr CAudioParam::loadReservedElement(const CAudioParamStorage& read, std::int32_t element,
                                           CAudioParamGuard& guard) {
  // An empty record leaves the default element array untouched.
  if (read.elementCount(0) == 0) return nullptr;
  const std::int32_t expected = storage.defaultElementCount();
  // Only element 0 (replace) or the current count (append one) is accepted, and anything else is
  // logged and ignored without an error; e.g. with 3 defaults, element 3 appends and element 2 is
  // dropped.
  if (element != 0 && element != expected) {
    char line[kTraceLineBytes];
    std::snprintf(line, sizeof line, kLogUnexpectedLoadElement, element, expected);
    CDebugLog::instance().write(CDebugLog::kContextFormat, line, fullName().c_str());
    return nullptr;
  }
  // first is how many existing elements are kept ahead of the loaded one: 0 when replacing, all of
  // them when appending; the change covers first + 1 elements from 0, so kept ones are rewritten
  // with their own values.
  const std::int32_t first = element == 0 ? 0 : expected;
  CAudioParamChange change = changeFor(CAudioParamChange::kReservedGroup, 0, first + 1, nullptr);
  change.isPresetLoad = true;
  std::vector<double> values;
  storage.readElements(CAudioParamChange::kReservedGroup, 0, first, values);
  std::vector<double> loaded;
  // Only the record's first element is taken.
  read.readElements(0, 0, 1, loaded);
  CAudioParamData table;
  if (!read.isFloat()) {
    // The kept values' indices refer to storage's table, so the change table starts as a copy of
    // it, and each loaded item is appended and given its new index.
    table = storage.data();
    for (double& value : loaded) {
      const CAudioParamDataItem* item = read.data().itemAt(CAudioParamData::toIndex(value));
      if (item) value = table.addItem(*item);
    }
    change.data = &table;
  }
  values.insert(values.end(), loaded.begin(), loaded.end());
  change.values = values.data();
  QLN_TRY(this->change(change, guard));
  return nullptr;
}

// ---- Readers ----

double CAudioParam::value(std::int32_t group, std::int32_t element, std::int32_t index) const {
  // Uses the same folding as the writers, so a reader and a writer agree on which group and
  // element a call names.
  return published.value(groupIndex(group), elementIndex(element), index);
}

std::string CAudioParam::stringValue(std::int32_t group, std::int32_t element,
                                     CAudioParamGuard* guard) const {
  CAudioParamGuard own(nullptr);
  CAudioParamGuard::CHold hold(guard ? *guard : own, *this);
  // Reads the locked storage, not the atomics, because the string table is read from storage;
  // value 0 is the index into it, and an index naming no string yields an empty string.
  const double index = storage.value(groupIndex(group), elementIndex(element), 0);
  const std::string* text = storage.data().stringAt(CAudioParamData::toIndex(index));
  return text ? *text : std::string();
}

CAudioParamStorage CAudioParam::copyStorage(CAudioParamGuard* guard) const {
  CAudioParamGuard own(nullptr);
  CAudioParamGuard::CHold hold(guard ? *guard : own, *this);
  // The copy is made while the hold is held, so it reflects one consistent state.
  return storage;
}

// ---- Hooks ----

void CAudioParam::addLockedObserver(CLockedObserver& observer) {
  std::lock_guard hold(lock);
  // Duplicates are not checked, so adding an observer twice makes it run twice per change.
  lockedObservers.push_back(&observer);
}

void CAudioParam::removeLockedObserver(CLockedObserver& observer) {
  std::lock_guard hold(lock);
  removeFrom(lockedObservers, observer);
}

void CAudioParam::addDeriveHook(CDeriveHook& hook) {
  std::lock_guard hold(lock);
  deriveHooks.push_back(&hook);
}

void CAudioParam::removeDeriveHook(CDeriveHook& hook) {
  std::lock_guard hold(lock);
  removeFrom(deriveHooks, hook);
}

void CAudioParam::setSelectorHook(CSelectorHook* hook) {
  // Stored without the mutex, so it never waits for a change; a change that has already loaded the
  // previous hook may still queue it.
  selectorHook.store(hook);
}

}  // namespace qln

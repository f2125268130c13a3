/*
 * Collects visualization records from the audio thread in named slots and writes them out when the
 * editor pulls, and derives export slot names from parameters. Clients listen and unlisten by
 * name; their count changes gather in `pending` under pendingLock, and beginBlock applies them on
 * the audio thread only if it gets that lock without waiting. addRecord pushes onto a slot's
 * lock-free stack and sets the slot's bit in slotsWithData; writeVizData takes the bits, then each
 * whole stack, and writes the records in production order. Parameter listeners republish the
 * groups' export slots and mark the names stale, and exportSlotNames rebuilds the names only when
 * asked.
 */
#include "Audio/CAudioVizCollector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CProjectKeys.h"
#include "Core/COutputStream.h"
#include "Core/CSafeRound.h"

namespace qln {

namespace {

// Live parameters under the plug-in template take their definitions from the
// shared "audio" object, as the registries of the template do.
const CAudioParamCollector::CRemap kDefinitionRemaps[] = {{"plugin", "audio"}};

// The export slot name separates its fields by backquotes, so a backquote in
// the instance name becomes an apostrophe.
constexpr char kFieldSeparator = '`';
constexpr char kSeparatorStandIn = '\'';

// Bit `slot` of a 64-bit mask; the assertion below keeps every slot index under 64, so the shift
// stays defined.
constexpr std::uint64_t slotBit(std::int32_t slot) {
  return std::uint64_t{1} << slot;
}
static_assert(CAudioVizCollector::kSlotCount <= std::numeric_limits<std::uint64_t>::digits,
              "one bit per slot in the list of slots with data");

// The identifier that starts a message constant.
std::string_view identifierOf(std::string_view message) {
  // Takes everything before the first space, or the whole string when there is none, since find
  // then returns npos and substr clamps to the end.
  return message.substr(0, message.find(' '));
}

// Owns a chain of records linked through `next` and releases them.
class CRecordChain {
 public:
  explicit CRecordChain(CAudioVizData* first) : head(first) {}
  // Each record is deleted only after its successor has been taken from it, so the chain is freed
  // from head to tail; a null head frees nothing.
  ~CRecordChain() {
    while (head) delete std::exchange(head, head->next);
  }
  CRecordChain(const CRecordChain&) = delete;
  CRecordChain& operator=(const CRecordChain&) = delete;

  CAudioVizData* first() const { return head; }

 private:
  CAudioVizData* head;
};

// Reverses a chain taken from a slot's stack into production order.
CAudioVizData* reversed(CAudioVizData* chain, std::int32_t& count) {
  // Relinks in place, turning the stack's newest-first order into oldest-first, and counts the
  // records: pushes A, B, C sit on the stack as C, B, A and come back as A, B, C with count 3.
  CAudioVizData* ordered = nullptr;
  count = 0;
  while (chain) {
    CAudioVizData* following = chain->next;
    chain->next = ordered;
    ordered = chain;
    chain = following;
    ++count;
  }
  return ordered;
}

}  // namespace

void CAudioVizCollector::CExportSlotParamListener::onChangeLocked(CAudioParam&,
                                                                  const CAudioParamChange&) {
  // The export slot parameters feed both the group-to-slot table and the names built from it, so
  // both are refreshed.
  collector.publishExportSlots();
  collector.markNamesStale();
}

void CAudioVizCollector::CNameParamListener::onChangeLocked(CAudioParam&,
                                                            const CAudioParamChange&) {
  collector.markNamesStale();
}

CAudioVizCollector::CAudioVizCollector() {
  // -1 marks a group without an export slot until the parameters' values are published.
  for (auto& exportSlot : groupExportSlots) exportSlot.store(-1, std::memory_order_relaxed);
}

CAudioVizCollector::~CAudioVizCollector() {
  // Observers are removed before the queues are freed.
  unlistenParams();
  releaseQueues();
}

void CAudioVizCollector::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  // Empty reads as none, as when absent.
  declaration.addAttrs({kAttrParamCollector, kAttrEnableVizParam, kAttrExportSlotParam,
                        kAttrExportOptParam1, kAttrExportOptParam2},
                       std::string());
}

CErrorPtr CAudioVizCollector::init() {
  QLN_TRY(CObject::init());
  if (CObject* project = findObject(CProjectKeys::kPath)) {
    alwaysActive = project->getAttrBool(CProjectKeys::kAttrVizAlwaysActive);
  }
  // Without a parameter collector every parameter pointer stays null, so isEnabled reports true
  // and each group keeps export slot -1.
  if (getAttr(kAttrParamCollector).empty()) return nullptr;
  QLN_TRY(findObjectByAttr(kAttrParamCollector, paramCollector));
  QLN_TRY(findParamByAttr(kAttrEnableVizParam, enableParam));
  QLN_TRY(findParamByAttr(kAttrExportSlotParam, exportSlotParam));
  QLN_TRY(findParamByAttr(kAttrExportOptParam1, exportOptParam1));
  QLN_TRY(findParamByAttr(kAttrExportOptParam2, exportOptParam2));
  QLN_TRY(findOptionalParam(kPathGroupNames, groupNamesParam));
  QLN_TRY(findOptionalParam(kPathInstanceName, instanceNameParam));
  QLN_TRY(findOptionalParam(kPathHostTrackName, hostTrackNameParam));
  listenParams();
  publishExportSlots();
  markNamesStale();
  return nullptr;
}

// A parameter the data name must exist.
CErrorPtr CAudioVizCollector::findParamByAttr(std::string_view attrName, CAudioParam*& found) {
  // An empty attribute leaves `found` null and is no error; a named path that does not resolve is.
  found = nullptr;
  const std::string path = getAttr(attrName);
  if (path.empty()) return nullptr;
  QLN_TRY(paramCollector->findParam(path, kDefinitionRemaps, found));
  return nullptr;
}

// The instance's name parameters are looked up by fixed paths, which an
// instance without them does not define: that is no error.
CErrorPtr CAudioVizCollector::findOptionalParam(std::string_view path, CAudioParam*& found) {
  found = nullptr;
  CErrorPtr error = paramCollector->findParam(path, kDefinitionRemaps, found);
  if (!error) return nullptr;
  // Only the collector's no-definition error is forgiven, recognised by the identifier at the
  // start of its message constant; any other error is passed up.
  if (error->identifier() == identifierOf(CAudioParamCollector::kMsgNoDefinition)) return nullptr;
  return QLN_PASS(error);
}

void CAudioVizCollector::listenParams() {
  for (CAudioParam* param : {exportSlotParam, exportOptParam1, exportOptParam2}) {
    if (param) param->addLockedObserver(exportSlotListener);
  }
  for (CAudioParam* param : {groupNamesParam, instanceNameParam, hostTrackNameParam}) {
    if (param) param->addLockedObserver(nameListener);
  }
}

void CAudioVizCollector::unlistenParams() {
  for (CAudioParam* param : {exportSlotParam, exportOptParam1, exportOptParam2}) {
    if (param) param->removeLockedObserver(exportSlotListener);
  }
  for (CAudioParam* param : {groupNamesParam, instanceNameParam, hostTrackNameParam}) {
    if (param) param->removeLockedObserver(nameListener);
  }
}

// ---- Subscriptions ----

CErrorPtr CAudioVizCollector::listen(std::uint32_t client, std::string_view slotName,
                                     std::uint32_t slotIndex, std::int32_t& slot) {
  std::int32_t found = -1;
  // The slot is found or allocated first, so a failed lookup records no delta.
  QLN_TRY(findSlot(slotName, slotIndex, found));
  addPendingDelta(found, client, 1);
  slot = found;
  return nullptr;
}

void CAudioVizCollector::unlisten(std::uint32_t client, std::int32_t slot) {
  // Out-of-range slots are ignored, since they would index past `slots`.
  if (slot < 0 || slot >= kSlotCount) return;
  addPendingDelta(slot, client, -1);
}

CErrorPtr CAudioVizCollector::findSlot(std::string_view slotName, std::uint32_t slotIndex,
                                       std::int32_t& slot) {
  if (slotName.empty()) return QLN_ERROR(kMsgEmptyName);
  std::lock_guard manager(slotsLock);
  // An explicit index takes that slot and renames it, whatever name it had; only kFindSlotByName
  // searches.
  if (slotIndex != kFindSlotByName) {
    if (slotIndex >= static_cast<std::uint32_t>(kSlotCount)) {
      return QLN_ERROR(kMsgInvalidSlot, slotIndex);
    }
    CSlot& named = slots[slotIndex];
    std::lock_guard hold(named.lock);
    named.name = slotName;
    slot = static_cast<std::int32_t>(slotIndex);
    return nullptr;
  }
  // Reuses a slot already holding this name, else the first slot with an empty name; this method
  // never clears a name, so a named slot stays taken.
  std::int32_t freeSlot = -1;
  for (std::int32_t index = 0; index < kSlotCount; ++index) {
    std::lock_guard hold(slots[index].lock);
    if (slots[index].name == slotName) {
      slot = index;
      return nullptr;
    }
    if (freeSlot < 0 && slots[index].name.empty()) freeSlot = index;
  }
  if (freeSlot < 0) return QLN_ERROR(kMsgNoFreeSlot, slotName);
  // slotsLock is held throughout, so no other search can claim the free slot between the scan and
  // this write.
  std::lock_guard hold(slots[freeSlot].lock);
  slots[freeSlot].name = slotName;
  slot = freeSlot;
  return nullptr;
}

void CAudioVizCollector::addPendingDelta(std::int32_t slot, std::uint32_t client,
                                         std::int32_t delta) {
  std::lock_guard hold(pendingLock);
  // Deltas the audio thread has already applied are discarded first, so the map only holds changes
  // it has not yet seen.
  dropAppliedDeltas();
  std::vector<CPendingDelta>& deltas = pending[slot];
  const auto known = std::find_if(deltas.begin(), deltas.end(),
                                  [client](const CPendingDelta& d) { return d.client == client; });
  // Deltas add up per client: a listen and an unlisten from one client before the next block sum
  // to zero, removing the entry, and the slot's list goes too once empty.
  if (known == deltas.end()) {
    deltas.push_back({client, delta});
  } else if ((known->delta += delta) == 0) {
    deltas.erase(known);
  }
  if (deltas.empty()) pending.erase(slot);
}

// Under pendingLock.
void CAudioVizCollector::dropAppliedDeltas() {
  // The audio thread only flags deltas as applied; the clearing, which frees memory, happens on
  // the caller's thread.
  if (!pendingApplied) return;
  pending.clear();
  pendingApplied = false;
}

void CAudioVizCollector::applyPendingSubscriptions() noexcept {
  // With try_to_lock, a block that meets pendingLock held skips the update and the deltas wait for
  // a later block; pendingApplied keeps one set of deltas from being added twice.
  std::unique_lock hold(pendingLock, std::try_to_lock);
  if (!hold.owns_lock() || pendingApplied) return;
  for (const auto& [slot, deltas] : pending) {
    std::atomic<std::int32_t>& count = slots[slot].subscribers;
    std::int32_t total = count.load(std::memory_order_relaxed);
    for (const CPendingDelta& change : deltas) total += change.delta;
    // An unlisten without its listen must not leave a slot owing subscribers.
    count.store(std::max(total, 0), std::memory_order_relaxed);
  }
  pendingApplied = true;
}

void CAudioVizCollector::beginBlock() noexcept {
  applyPendingSubscriptions();
  // The counter advances once per block begun.
  sequence.fetch_add(1, std::memory_order_relaxed);
}

std::int32_t CAudioVizCollector::subscriberCount(std::int32_t slot) const noexcept {
  if (slot < 0 || slot >= kSlotCount) return 0;
  return slots[slot].subscribers.load(std::memory_order_relaxed);
}

std::int32_t CAudioVizCollector::pendingDelta(std::int32_t slot, std::uint32_t client) const {
  std::lock_guard hold(pendingLock);
  // Once applied, the deltas are already part of the subscriber count, so none is reported as
  // pending.
  if (pendingApplied) return 0;
  const auto deltas = pending.find(slot);
  if (deltas == pending.end()) return 0;
  for (const CPendingDelta& change : deltas->second) {
    if (change.client == client) return change.delta;
  }
  return 0;
}

// ---- Producing ----

bool CAudioVizCollector::isEnabled() const noexcept {
  // The project's alwaysActive flag, or a missing enable parameter, enables collection; otherwise
  // any non-zero value of the parameter does.
  return alwaysActive || !enableParam || enableParam->value(0, 0) != 0.0;
}

bool CAudioVizCollector::isCollecting(std::int32_t slot) const noexcept {
  return subscriberCount(slot) > 0 && isEnabled();
}

bool CAudioVizCollector::addRecord(std::int32_t slot, CAudioVizDataPtr record) noexcept {
  // A null record, or a slot without subscribers while enabled, is not queued.
  if (!record || !isCollecting(slot)) return false;
  CSlot& target = slots[slot];
  // queued is raised before the push and lowered back when it had already reached
  // kMaxQueuedRecords, so concurrent adders cannot pass the cap; writeSlot lowers it by the
  // records it takes.
  if (target.queued.fetch_add(1, std::memory_order_relaxed) >= kMaxQueuedRecords) {
    target.queued.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }
  // The puller only ever takes the whole stack, so pushes cannot meet the
  // ABA problem of a lock-free pop.
  CAudioVizData* pushed = record.release();
  pushed->next = target.queue.load(std::memory_order_relaxed);
  // On failure compare_exchange_weak reloads the current head into pushed->next, so each retry
  // links the record to the newest head.
  while (!target.queue.compare_exchange_weak(pushed->next, pushed, std::memory_order_release,
                                             std::memory_order_relaxed)) {
  }
  // The bit is set after the push with release ordering, so a puller that sees the bit with
  // acquire also sees the record.
  slotsWithData.fetch_or(slotBit(slot), std::memory_order_release);
  return true;
}

std::uint64_t CAudioVizCollector::sequenceNumber() const noexcept {
  return sequence.load(std::memory_order_relaxed);
}

// ---- Pulling ----

double CAudioVizCollector::lastPullTime() const {
  std::lock_guard hold(slotsLock);
  return pullTime;
}

// A slot allocation holds the slot manager's lock for a few string
// comparisons at most, so the editor's frame timer spins rather than sleeps.
void CAudioVizCollector::storePullTime(double time) {
  while (!slotsLock.try_lock()) std::this_thread::yield();
  pullTime = time;
  slotsLock.unlock();
}

CErrorPtr CAudioVizCollector::writeVizData(double time, COutputStream& out) {
  storePullTime(time);
  QLN_TRY(out.writeDouble(time));
  // All bits are taken at once, so records added during this write set their bits again for the
  // next pull.
  std::uint64_t withData = slotsWithData.exchange(0, std::memory_order_acquire);
  // The loop ends as soon as no bit is left, so it stops at the highest slot with data.
  for (std::int32_t slot = 0; withData != 0; ++slot) {
    if ((withData & slotBit(slot)) == 0) continue;
    withData &= ~slotBit(slot);
    if (CErrorPtr error = writeSlot(slots[slot], out)) {
      // The slots not reached keep their records for the next pull.
      slotsWithData.fetch_or(withData, std::memory_order_relaxed);
      return QLN_PASS(error);
    }
  }
  // A count of 0 ends the list of groups; each group is its record count, the slot name and the
  // records, as writeSlot writes them.
  QLN_TRY(out.writeI32(0));
  return nullptr;
}

CErrorPtr CAudioVizCollector::writeSlot(CSlot& slot, COutputStream& out) {
  std::string name;
  {
    // The name is copied under the slot's lock, as findSlot can rename the slot meanwhile.
    std::lock_guard hold(slot.lock);
    name = slot.name;
  }
  std::int32_t count = 0;
  // The whole stack is taken in one exchange and put in production order; CRecordChain deletes the
  // records when this method returns, whether they were written or not.
  CRecordChain records(reversed(slot.queue.exchange(nullptr, std::memory_order_acquire), count));
  slot.queued.fetch_sub(count, std::memory_order_relaxed);
  // A record pushed after its bit was taken leaves the bit set again with an
  // empty stack; such a slot writes no group.
  if (count == 0) return nullptr;
  QLN_TRY(out.writeI32(count));
  QLN_TRY(out.writeString(name));
  for (const CAudioVizData* record = records.first(); record; record = record->next) {
    QLN_TRY(record->write(out));
  }
  return nullptr;
}

void CAudioVizCollector::releaseQueues() noexcept {
  for (CSlot& slot : slots) {
    // Each slot's stack is detached and freed by the chain's destructor at the end of its
    // iteration.
    const CRecordChain records(slot.queue.exchange(nullptr, std::memory_order_acquire));
  }
}

// ---- Export slot names ----

void CAudioVizCollector::markNamesStale() noexcept {
  namesStale.store(true, std::memory_order_release);
}

void CAudioVizCollector::publishExportSlots() noexcept {
  for (std::int32_t group = 0; group < kGroupCount; ++group) {
    // Each group's parameter value goes through CSafeRound::toInt; a result at or past
    // kExportSlotCount, or below -1, becomes -1, so -4 gives -1 and a value of 3 stays 3 when
    // kExportSlotCount is larger.
    std::int32_t slot =
        exportSlotParam ? CSafeRound::toInt<std::int32_t>(exportSlotParam->value(0, group)) : -1;
    if (slot >= kExportSlotCount) slot = -1;
    groupExportSlots[group].store(std::max(slot, -1), std::memory_order_relaxed);
  }
}

std::int32_t CAudioVizCollector::exportSlotOfGroup(std::int32_t group) const noexcept {
  if (group < 0 || group >= kGroupCount) return -1;
  return groupExportSlots[group].load(std::memory_order_relaxed);
}

std::vector<std::string> CAudioVizCollector::exportSlotNames() const {
  std::lock_guard hold(namesLock);
  // Cleared before the rebuild, so a change during it marks the names again.
  if (namesStale.exchange(false, std::memory_order_acq_rel)) exportNames = buildExportSlotNames();
  // A copy is returned under namesLock, so callers never share the cached vector.
  return exportNames;
}

std::string CAudioVizCollector::exportBaseName() const {
  // The instance name comes first; an empty one falls back to the host track name, and with
  // neither the base name is empty.
  std::string name = instanceNameParam ? instanceNameParam->stringValue(0, 0) : std::string();
  if (name.empty() && hostTrackNameParam) name = hostTrackNameParam->stringValue(0, 0);
  std::replace(name.begin(), name.end(), kFieldSeparator, kSeparatorStandIn);
  return name;
}

std::vector<std::string> CAudioVizCollector::buildExportSlotNames() const {
  std::vector<std::string> names(kExportSlotCount);
  const std::string baseName = exportBaseName();
  for (std::int32_t group = 0; group < kGroupCount; ++group) {
    const std::int32_t slot = exportSlotOfGroup(group);
    if (slot < 0) continue;
    const std::int32_t option1 =
        exportOptParam1 ? CSafeRound::toInt<std::int32_t>(exportOptParam1->value(0, group)) : 0;
    const std::int32_t option2 =
        exportOptParam2 ? CSafeRound::toInt<std::int32_t>(exportOptParam2->value(0, group)) : 0;
    const std::string groupName = groupNamesParam ? groupNamesParam->stringValue(0, group) : "";
    // For a group with slot 0, base name Bus, group name Low and options 1 and 0, the entry reads
    // 1: Bus (Low)`opt1=1`opt2=0; slots no group uses keep empty names, and when two groups share
    // a slot the later group's name stands.
    names[slot] = std::to_string(slot + 1) + ": " + baseName + " (" + groupName + ")" +
                  kFieldSeparator + "opt1=" + std::to_string(option1) + kFieldSeparator +
                  "opt2=" + std::to_string(option2);
  }
  return names;
}

}  // namespace qln

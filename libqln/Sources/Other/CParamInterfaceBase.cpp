/*
 * Runs the engine side of the parameter interface. Client messages enter through
 * executeClientMessage, which reads the event name under the lock and dispatches it to the handler
 * bound in declare; each handler then reads its own payload from the shared input stream `in`.
 * Parameter and registry subscriptions are listener objects kept in maps keyed by the client's id;
 * they observe their target and push state back through sendToClient to the client that id names.
 * Editor edits can be grouped into undo records, whose touched elements are captured before their
 * first change and submitted to the history as one step. init must succeed before messages arrive,
 * because it resolves the collector and the connector that every handler and send relies on.
 */
#include "Other/CParamInterfaceBase.h"

#include <algorithm>
#include <utility>

#include "Audio/CAudioParamGuard.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioPresetBank.h"
#include "Other/CParamInterfaceBaseConnector.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceValue.h"

namespace qln {

// ---- Listeners ----

CParamInterfaceBase::CParamListener::CParamListener(CParamInterfaceBase& base, CAudioParam& param,
                                                    std::uint32_t id)
    : owner(base), listened(param), listenerId(id) {
  // Subscribes in the constructor and unsubscribes in the destructor, so erasing the listener from
  // paramListeners is what ends the subscription.
  listened.addLockedObserver(*this);
}

CParamInterfaceBase::CParamListener::~CParamListener() {
  listened.removeLockedObserver(*this);
}

// Forwards every change of the observed parameter to the listener's own client; a parameter
// without info sends nothing.
void CParamInterfaceBase::CParamListener::onChangeLocked(CAudioParam& param,
                                                         const CAudioParamChange& change) {
  const CAudioParamInfo* info = param.info();
  if (!info) return;
  CParamInterfaceMessage message;
  CErrorPtr error =
      CParamInterfaceMessage::start(CParamInterfaceClient::kEventUpdateParam, message);
  // Each step runs only when the one before it succeeded, and any error, including a failed send,
  // is reported here instead of returned, since the observer callback returns nothing.
  if (!error) error = message.writeU32(listenerId);
  if (!error) error = CParamInterfaceValue::ofChange(*info, change).write(message);
  if (!error) error = owner.sendToClient(clientOf(listenerId), std::move(message));
  error.report();
}

CParamInterfaceBase::CRegistryListener::CRegistryListener(CParamInterfaceBase& base,
                                                          CAudioParamRegistry& registry,
                                                          std::uint32_t id)
    : owner(base), listened(&registry), listenerId(id) {
  // The registry is stored as a pointer that onRegistryGone can clear, and the destructor
  // unsubscribes only from a registry still present.
  registry.addListener(*this);
}

CParamInterfaceBase::CRegistryListener::~CRegistryListener() {
  if (CAudioParamRegistry* registry = listened.load()) registry->removeListener(*this);
}

void CParamInterfaceBase::CRegistryListener::onRegistryUpdate(CAudioParamRegistry&) {
  // Resends the program list to this listener's client on every registry change; an error is
  // reported, not propagated.
  owner.sendRegistryUpdate(*this).report();
}

void CParamInterfaceBase::CRegistryListener::onRegistryGone(CAudioParamRegistry&) {
  // The listener survives its registry: from now on registry() yields null, so sendRegistryUpdate
  // sends nothing and readRegistry fails with kMsgParamRegistryNull.
  listened.store(nullptr);
}

void CParamInterfaceBase::CHistoryListener::onUndoHistoryChange(CAudioParamUndo& changed) {
  ownerEvent.onUndoHistoryChange(changed);
  // The owner event hears the change first, then the new history goes to all clients, not only to
  // the one whose edit caused it.
  owner.sendUndoHistory(CParamInterfaceBaseConnector::kAllClients).report();
}

void CParamInterfaceBase::CRegistryWatch::onRegistryGone(CAudioParamRegistry& registry) {
  // Takes the same lock that executeClientMessage holds, so the registry list does not change
  // while a message's handlers walk it in markUserEdit.
  std::lock_guard hold(owner.lock);
  std::erase(owner.registries, &registry);
}

// ---- Life cycle ----

CParamInterfaceBase::CParamInterfaceBase() : historyListener(*this), registryWatch(*this) {
  // The history reports its changes through historyListener; the destructor clears this link
  // before anything else.
  history.setListener(&historyListener);
}

CParamInterfaceBase::~CParamInterfaceBase() {
  history.setListener(nullptr);
  // exchange leaves null behind, so sendToClient drops any later message and the connector is
  // detached at most once.
  if (CParamInterfaceBaseConnector* attached = baseConnector.exchange(nullptr)) {
    attached->detachBase(*this);
  }
  // Only registries still listed are unsubscribed; those that went away were already erased by
  // CRegistryWatch.
  for (CAudioParamRegistry* registry : registries) registry->removeListener(registryWatch);
}

void CParamInterfaceBase::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addAttrs(
      {kAttrBaseConnector, kAttrParamCollector, CAudioParamUndo::kAttrUndoCountMax});
  // Binds each client message name to its handler; a name added here must also appear in
  // isClientMessage, or executeClientMessage rejects it before dispatch.
  declaration.addEventMethod<&CParamInterfaceBase::onCreateUndoData>(kEventCreateUndoData);
  declaration.addEventMethod<&CParamInterfaceBase::onRemoveUndoData>(kEventRemoveUndoData);
  declaration.addEventMethod<&CParamInterfaceBase::onSubmitUndoData>(kEventSubmitUndoData);
  declaration.addEventMethod<&CParamInterfaceBase::onRequestUndoHistory>(kEventRequestUndoHistory);
  declaration.addEventMethod<&CParamInterfaceBase::onSetUndoHistoryPos>(kEventSetUndoHistoryPos);
  declaration.addEventMethod<&CParamInterfaceBase::onListenParam>(kEventListenParam);
  declaration.addEventMethod<&CParamInterfaceBase::onUnlistenParam>(kEventUnlistenParam);
  declaration.addEventMethod<&CParamInterfaceBase::onChangeParam>(kEventChangeParam);
  declaration.addEventMethod<&CParamInterfaceBase::onResetParam>(kEventResetParam);
  declaration.addEventMethod<&CParamInterfaceBase::onListenRegistry>(kEventListenRegistry);
  declaration.addEventMethod<&CParamInterfaceBase::onUnlistenRegistry>(kEventUnlistenRegistry);
  declaration.addEventMethod<&CParamInterfaceBase::onSetCurrentProgram>(kEventSetCurrentProgram);
  declaration.addEventMethod<&CParamInterfaceBase::onRenamePreset>(kEventRenamePreset);
  declaration.addEventMethod<&CParamInterfaceBase::onActivateFactoryPreset>(
      kEventActivateFactoryPreset);
  declaration.addEventMethod<&CParamInterfaceBase::onActivatePreset>(kEventActivatePreset);
  declaration.addEventMethod<&CParamInterfaceBase::onRequestPreset>(kEventRequestPreset);
  declaration.addEventMethod<&CParamInterfaceBase::onRequestBank>(kEventRequestBank);
  declaration.addEventMethod<&CParamInterfaceBase::onSetDefaultPreset>(kEventSetDefaultPreset);
  declaration.addEventMethod<&CParamInterfaceBase::onActivateDefaultPreset>(
      kEventActivateDefaultPreset);
  declaration.addEventMethod<&CParamInterfaceBase::onExchangeShadowPreset>(
      kEventExchangeShadowPreset);
  declaration.addEventMethod<&CParamInterfaceBase::onUpdateShadowPreset>(kEventUpdateShadowPreset);
}

// A failed lookup returns before the connector is stored, leaving the base unattached; the base is
// stored and attached only after the collector, history settings and registry list are set up.
CErrorPtr CParamInterfaceBase::init() {
  QLN_TRY(CObject::init());
  CParamInterfaceBaseConnector* found = nullptr;
  QLN_TRY(findObjectByAttr(kAttrBaseConnector, found));
  QLN_TRY(findObjectByAttr(kAttrParamCollector, paramCollector));
  history.setCollector(paramCollector);
  history.readSettings(*this);
  // The search starts at the tree's root, so registries anywhere in the instance tree are found,
  // not just the base's siblings.
  learnRegistries(*root());
  baseConnector.store(found);
  found->attachBase(*this);
  return nullptr;
}

// Registries are siblings or cousins of the base in the instance tree; every
// one of them that shares the base's collector is told of editor edits.
void CParamInterfaceBase::learnRegistries(CObject& object) {
  // Walks depth first; the find check skips a registry already listed, and each new registry's
  // remaps are appended for findParam to use.
  for (const CObjectPtr& child : object.children()) {
    auto* registry = dynamic_cast<CAudioParamRegistry*>(child.get());
    if (registry && registry->collector() == paramCollector &&
        std::find(registries.begin(), registries.end(), registry) == registries.end()) {
      registries.push_back(registry);
      registry->addListener(registryWatch);
      remaps.insert(remaps.end(), registry->remaps().begin(), registry->remaps().end());
    }
    learnRegistries(*child);
  }
}

// Clears the pointer only while it still names the connector that went, so a connector attached
// since then is not lost.
void CParamInterfaceBase::onConnectorGone(CParamInterfaceBaseConnector& gone) {
  CParamInterfaceBaseConnector* expected = &gone;
  baseConnector.compare_exchange_strong(expected, nullptr);
}

// ---- Transport ----

// Replies go to the client a listener id names, so the sender's number is
// not needed here.
CErrorPtr CParamInterfaceBase::executeClientMessage(const void* data, std::size_t size,
                                                    std::uint32_t) {
  // One lock covers decoding and handling, so every handler can use `in`, the undo records and the
  // listener maps without further locking.
  std::lock_guard hold(lock);
  // The stream reads the caller's buffer; handlers read the rest of the payload from it after the
  // event name.
  in.open(data, size);
  std::string event;
  QLN_TRY(in.readString(event));
  // Only names listed in kMessages reach runEvent, so a client cannot trigger any event outside
  // that list.
  if (!isClientMessage(event)) return QLN_ERROR(kMsgUnknownMessage, event);
  CEventParams params;
  QLN_TRY(runEvent(event, params));
  return nullptr;
}

bool CParamInterfaceBase::isClientMessage(std::string_view event) const {
  static constexpr const char* kMessages[] = {
      kEventCreateUndoData,        kEventRemoveUndoData,        kEventSubmitUndoData,
      kEventRequestUndoHistory,    kEventSetUndoHistoryPos,     kEventListenParam,
      kEventUnlistenParam,         kEventChangeParam,           kEventResetParam,
      kEventListenRegistry,        kEventUnlistenRegistry,      kEventSetCurrentProgram,
      kEventRenamePreset,          kEventActivateFactoryPreset, kEventActivatePreset,
      kEventRequestPreset,         kEventRequestBank,           kEventSetDefaultPreset,
      kEventActivateDefaultPreset, kEventExchangeShadowPreset,  kEventUpdateShadowPreset};
  // A linear search over 21 names; the string_view is compared with each C string by content.
  return std::find(std::begin(kMessages), std::end(kMessages), event) != std::end(kMessages);
}

CErrorPtr CParamInterfaceBase::sendToClient(std::uint32_t target,
                                            CParamInterfaceMessage&& message) {
  // With no connector attached, before init or after detach, the message is dropped and success is
  // returned.
  CParamInterfaceBaseConnector* attached = baseConnector.load();
  if (!attached) return nullptr;
  QLN_TRY(attached->sendToClient(target, std::move(message)));
  return nullptr;
}

// An unknown undo id counts as 0 captured states.
std::size_t CParamInterfaceBase::capturedStateCount(std::uint32_t undoId) const {
  std::lock_guard hold(lock);
  const auto found = undoRecords.find(undoId);
  return found != undoRecords.end() ? found->second.states.size() : 0;
}

// ---- Undo records and the history ----

CErrorPtr CParamInterfaceBase::onCreateUndoData(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  CUndoRecord record;
  std::int32_t flag = 0;
  // An existing record under the same id is replaced, and its captured states are discarded.
  QLN_TRY(in.readU32(id));
  QLN_TRY(in.readString(record.title));
  QLN_TRY(in.readI32(record.kind));
  QLN_TRY(in.readI32(flag));
  // Any non-zero value sets the flag.
  record.flag = flag != 0;
  undoRecords[id] = std::move(record);
  return nullptr;
}

CErrorPtr CParamInterfaceBase::onRemoveUndoData(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  QLN_TRY(in.readU32(id));
  // An unknown id is ignored; a removed record puts nothing into the history.
  undoRecords.erase(id);
  return nullptr;
}

CErrorPtr CParamInterfaceBase::onSubmitUndoData(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  QLN_TRY(in.readU32(id));
  const auto found = undoRecords.find(id);
  // An unknown id is ignored without error.
  if (found == undoRecords.end()) return nullptr;
  // The record is moved out and erased before submission, so its id is free again whatever
  // submission returns.
  CUndoRecord record = std::move(found->second);
  undoRecords.erase(found);
  QLN_TRY(submitUndoRecord(record));
  return nullptr;
}

// The captured states become one step whose after values are the elements'
// states now, so that undo restores the state before the record's first
// change and redo the state at its submission.
CErrorPtr CParamInterfaceBase::submitUndoRecord(CUndoRecord& record) {
  std::unique_ptr<CAudioParamUndoStep> step =
      history.beginStep(record.title, record.flag, record.kind);
  for (CUndoRecord::CState& captured : record.states) {
    // The after state is read at submission, so every edit made under the record folds into one
    // redo state.
    const CAudioParamStorage now = captured.param->copyStorage();
    step->recordAfter(*captured.param, std::move(captured.record), now);
  }
  // The history takes ownership of the step.
  history.submitStep(std::move(step));
  return nullptr;
}

CErrorPtr CParamInterfaceBase::captureUndoState(CUndoRecord& record, CAudioParam& param,
                                                std::int32_t group, std::int32_t element) {
  // info is dereferenced without a check; onChangeParam, the only caller path shown, has already
  // rejected parameters without info.
  const CAudioParamInfo& info = *param.info();
  CAudioParamChange change;
  // A single-group parameter is captured in group 0 unless the reserved group is addressed: group
  // 3 on a single-group parameter captures group 0.
  change.group = info.isSingleGroup && group != CAudioParamChange::kReservedGroup ? 0 : group;
  change.firstElement = info.isSingleElement ? 0 : element;
  change.elementCount = 1;
  change.elementSize = info.elementSize;
  change.dataType = info.dataType;
  // The whole storage is copied, and captureBefore keeps only the element that change describes.
  const CAudioParamStorage before = param.copyStorage();
  record.states.push_back({&param, CAudioParamUndoStep::captureBefore(change, before)});
  return nullptr;
}

CErrorPtr CParamInterfaceBase::captureTouched(CUndoRecord& record, const CParamListener& listener,
                                              std::int32_t group, std::int32_t first,
                                              std::int32_t count) {
  // Each listener id, group and element is captured once per record: two edits of element 2 in
  // group 0 capture it only on the first, keeping the value from before the record began.
  for (std::int32_t element = first; element < first + count; ++element) {
    if (!record.captured.insert({listener.id(), group, element}).second) continue;
    QLN_TRY(captureUndoState(record, listener.param(), group, element));
  }
  return nullptr;
}

CErrorPtr CParamInterfaceBase::onRequestUndoHistory(CEventParams&, CObject*) {
  std::uint32_t target = 0;
  QLN_TRY(in.readU32(target));
  QLN_TRY(sendUndoHistory(target));
  return nullptr;
}

// A position outside the history is taken as its nearest end.
CErrorPtr CParamInterfaceBase::onSetUndoHistoryPos(CEventParams&, CObject*) {
  std::int32_t target = 0;
  // Clamped to the history's range: with 5 names a target of 9 becomes 4 and a target of -2
  // becomes 0.
  QLN_TRY(in.readI32(target));
  std::vector<std::string> names;
  std::int32_t position = 0;
  history.historyNames(names, position);
  target = std::clamp(target, 0, static_cast<std::int32_t>(names.size()) - 1);
  // Moves one step at a time from the current position; an error stops the walk midway, leaving
  // the history at the position reached.
  for (; position > target; --position) QLN_TRY(history.undo());
  for (; position < target; ++position) QLN_TRY(history.redo());
  return nullptr;
}

CErrorPtr CParamInterfaceBase::sendUndoHistory(std::uint32_t target) {
  std::vector<std::string> names;
  std::int32_t position = 0;
  history.historyNames(names, position);
  CParamInterfaceMessage message;
  // Payload: the current position, the name count, then each name in history order.
  QLN_TRY(CParamInterfaceMessage::start(CParamInterfaceClient::kEventUpdateUndoHistory, message));
  QLN_TRY(message.writeI32(position));
  QLN_TRY(message.writeI32(static_cast<std::int32_t>(names.size())));
  for (const std::string& name : names) QLN_TRY(message.writeString(name));
  // target can be kAllClients, as sent by CHistoryListener.
  QLN_TRY(sendToClient(target, std::move(message)));
  return nullptr;
}

// ---- Parameters ----

CErrorPtr CParamInterfaceBase::findParam(const std::string& name, CAudioParam*& found) {
  // A parameter that already exists is used directly; otherwise the collector resolves the name
  // using the remaps gathered from the registries.
  found = paramCollector->existingParam(name);
  if (found) return nullptr;
  QLN_TRY(paramCollector->findParam(name, remaps, found));
  return nullptr;
}

CErrorPtr CParamInterfaceBase::onListenParam(CEventParams&, CObject*) {
  std::string name;
  std::uint32_t id = 0;
  QLN_TRY(in.readString(name));
  QLN_TRY(in.readU32(id));
  // A duplicate id is ignored and its state is not sent again.
  if (paramListeners.count(id) != 0) return nullptr;
  CAudioParam* param = nullptr;
  QLN_TRY(findParam(name, param));
  // The listener is subscribed before the state goes out, so changes made from then on are
  // forwarded as well.
  auto listener = std::make_unique<CParamListener>(*this, *param, id);
  const CParamListener& added = *paramListeners.emplace(id, std::move(listener)).first->second;
  QLN_TRY(sendParamState(added));
  return nullptr;
}

// "update-param-info", then every element of every group as "update-param";
// groups shorter than the longest one send their missing elements as zero.
CErrorPtr CParamInterfaceBase::sendParamState(const CParamListener& listener) {
  // Every message for this listener goes to the client encoded in its id.
  const std::uint32_t target = clientOf(listener.id());
  const CAudioParamInfo* info = listener.param().info();
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CParamInterfaceClient::kEventUpdateParamInfo, message));
  QLN_TRY(message.writeU32(listener.id()));
  // Each flag is 1 when the following record is present and 0 when it is left out, once for the
  // info and once for the whole-parameter value.
  QLN_TRY(message.writeI32(info ? 1 : 0));
  if (info) QLN_TRY(info->save(message));
  QLN_TRY(message.writeI32(info ? 1 : 0));
  if (info) QLN_TRY(CParamInterfaceValue::ofWholeParam(*info).write(message));
  QLN_TRY(sendToClient(target, std::move(message)));
  // A parameter without info gets only the info message, with both flags 0.
  if (!info) return nullptr;
  // Taken and queued under the parameter's lock, so that the echo of a later
  // change cannot be queued before the state it follows.
  CAudioParamGuard guard(nullptr);
  CAudioParamGuard::CHold hold(guard, listener.param());
  const CAudioParamStorage storage = listener.param().copyStorage(&guard);
  // Every group is sent at the longest group's length: groups of 4 and 2 elements send 8 update
  // messages, 4 per group.
  std::int32_t longest = 0;
  for (std::int32_t g = 0; g < storage.groupCount(); ++g) {
    longest = std::max(longest, storage.elementCount(g));
  }
  for (std::int32_t g = 0; g < storage.groupCount(); ++g) {
    for (std::int32_t element = 0; element < longest; ++element) {
      QLN_TRY(CParamInterfaceMessage::start(CParamInterfaceClient::kEventUpdateParam, message));
      QLN_TRY(message.writeU32(listener.id()));
      QLN_TRY(CParamInterfaceValue::ofElement(*info, storage, g, element).write(message));
      QLN_TRY(sendToClient(target, std::move(message)));
    }
  }
  return nullptr;
}

CErrorPtr CParamInterfaceBase::onUnlistenParam(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  QLN_TRY(in.readU32(id));
  // Erasing destroys the listener, which unsubscribes it; an unknown id does nothing.
  paramListeners.erase(id);
  return nullptr;
}

CErrorPtr CParamInterfaceBase::onChangeParam(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  std::uint32_t undoId = 0;
  CParamInterfaceValue value;
  QLN_TRY(in.readU32(id));
  QLN_TRY(in.readU32(undoId));
  QLN_TRY(value.read(in));
  const auto found = paramListeners.find(id);
  // An unknown listener id is ignored without error.
  if (found == paramListeners.end()) return nullptr;
  const CParamListener& listener = *found->second;
  CAudioParam& param = listener.param();
  // A value whose layout does not match the parameter's info is ignored without error.
  if (!param.info() || !value.hasLayoutOf(*param.info())) return nullptr;
  // The capture comes before the value is applied, so the record keeps the elements as they were
  // before this change; an undo id with no open record skips capture.
  if (const auto record = undoRecords.find(undoId); record != undoRecords.end()) {
    QLN_TRY(captureTouched(record->second, listener, value.group, value.firstElement,
                           value.elementCount));
  }
  // One guard serves both the apply and the registries' user-edit marks, so they happen under the
  // same hold.
  CAudioParamGuard guard(paramCollector);
  QLN_TRY(value.applyTo(param, this, guard));
  QLN_TRY(markUserEdit(param, value.group, guard));
  return nullptr;
}

CErrorPtr CParamInterfaceBase::markUserEdit(CAudioParam& param, std::int32_t group,
                                            CAudioParamGuard& guard) {
  // Every learned registry is told of the edit, in list order; the first error stops the rest.
  for (CAudioParamRegistry* registry : registries) {
    QLN_TRY(registry->markUserEdit(param, group, &guard));
  }
  return nullptr;
}

CErrorPtr CParamInterfaceBase::onResetParam(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  QLN_TRY(in.readU32(id));
  const auto found = paramListeners.find(id);
  // An unknown listener id is ignored without error.
  if (found == paramListeners.end()) return nullptr;
  QLN_TRY(found->second->param().resetToDefaults(-1, this));
  return nullptr;
}

// ---- Registries ----

CErrorPtr CParamInterfaceBase::readRegistry(CAudioParamRegistry*& registry,
                                            std::uint32_t& listenerId) {
  // Fails with kMsgNoParamRegistry for an unknown listener id, and with kMsgParamRegistryNull when
  // that listener's registry has gone.
  QLN_TRY(in.readU32(listenerId));
  const auto found = registryListeners.find(listenerId);
  if (found == registryListeners.end()) return QLN_ERROR(kMsgNoParamRegistry, listenerId);
  registry = found->second->registry();
  if (!registry) return QLN_ERROR(kMsgParamRegistryNull, listenerId);
  return nullptr;
}

CErrorPtr CParamInterfaceBase::onListenRegistry(CEventParams&, CObject*) {
  std::string name;
  std::uint32_t id = 0;
  QLN_TRY(in.readString(name));
  QLN_TRY(in.readU32(id));
  // A duplicate id is ignored and no update is sent.
  if (registryListeners.count(id) != 0) return nullptr;
  CAudioParamRegistry* registry = nullptr;
  QLN_TRY(findObjectChecked(name, registry));
  auto listener = std::make_unique<CRegistryListener>(*this, *registry, id);
  const CRegistryListener& added =
      *registryListeners.emplace(id, std::move(listener)).first->second;
  // The new listener gets the current program list at once, before any registry change.
  QLN_TRY(sendRegistryUpdate(added));
  return nullptr;
}

CErrorPtr CParamInterfaceBase::onUnlistenRegistry(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  QLN_TRY(in.readU32(id));
  registryListeners.erase(id);
  return nullptr;
}

// Payload after the listener id: the flag (kRegistryMaster when the index
// and the names are the master's Session Bank, kRegistryPlain otherwise,
// with index -1 and no names), the registry's id, the current program index,
// the program count and the programs' full names.
CErrorPtr CParamInterfaceBase::sendRegistryUpdate(const CRegistryListener& listener) {
  CAudioParamRegistry* registry = listener.registry();
  // A registry that has gone sends nothing and returns success.
  if (!registry) return nullptr;
  const bool master = registry->isMaster();
  // A plain registry gets an empty bank, so its count is 0 and no names follow.
  const CAudioPresetBank session = master ? registry->sessionBank() : CAudioPresetBank();
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CParamInterfaceClient::kEventUpdateRegistry, message));
  QLN_TRY(message.writeU32(listener.id()));
  QLN_TRY(message.writeI32(master ? kRegistryMaster : kRegistryPlain));
  QLN_TRY(message.writeString(registry->id()));
  QLN_TRY(message.writeI32(master ? registry->getProgram() : -1));
  QLN_TRY(message.writeI32(static_cast<std::int32_t>(session.size())));
  for (const CAudioPreset& program : session.presets())
    QLN_TRY(message.writeString(program.name()));
  QLN_TRY(sendToClient(clientOf(listener.id()), std::move(message)));
  return nullptr;
}

// Payload after the listener id: int32 program index.
CErrorPtr CParamInterfaceBase::onSetCurrentProgram(CEventParams&, CObject*) {
  CAudioParamRegistry* registry = nullptr;
  std::uint32_t id = 0;
  std::int32_t index = 0;
  QLN_TRY(readRegistry(registry, id));
  QLN_TRY(in.readI32(index));
  // The registry itself judges whether the index is valid.
  QLN_TRY(registry->setProgram(index));
  return nullptr;
}

// Payload after the listener id: string name (full or display name), int32
// group (-1: all groups).
CErrorPtr CParamInterfaceBase::onRenamePreset(CEventParams&, CObject*) {
  CAudioParamRegistry* registry = nullptr;
  std::uint32_t id = 0;
  std::string name;
  std::int32_t group = -1;
  QLN_TRY(readRegistry(registry, id));
  QLN_TRY(in.readString(name));
  QLN_TRY(in.readI32(group));
  QLN_TRY(registry->renameProgram(name, group));
  return nullptr;
}

// Payload after the listener id: int32 Factory ROM index.
CErrorPtr CParamInterfaceBase::onActivateFactoryPreset(CEventParams&, CObject*) {
  CAudioParamRegistry* registry = nullptr;
  std::uint32_t id = 0;
  std::int32_t index = 0;
  QLN_TRY(readRegistry(registry, id));
  QLN_TRY(in.readI32(index));
  QLN_TRY(registry->activateRomPreset(index));
  return nullptr;
}

// Payload after the listener id: int32 program index (-1: the current
// program), then the preset record, applied to all groups without the
// persistent parameters. A master first switches to the given program.
CErrorPtr CParamInterfaceBase::onActivatePreset(CEventParams&, CObject*) {
  CAudioParamRegistry* registry = nullptr;
  std::uint32_t id = 0;
  std::int32_t program = -1;
  QLN_TRY(readRegistry(registry, id));
  QLN_TRY(in.readI32(program));
  // A negative program keeps the current one.
  if (program >= 0) QLN_TRY(registry->setProgram(program));
  // The preset record is read straight from `in`, so it must be the last thing in the payload.
  QLN_TRY(registry->activatePreset(in, false, -1));
  return nullptr;
}

// Payload after the listener id: int32 request number, int32 from-factory
// flag, int32 preset index (-1: the current program), int32 group (-1: all).
CErrorPtr CParamInterfaceBase::onRequestPreset(CEventParams&, CObject*) {
  CAudioParamRegistry* registry = nullptr;
  std::uint32_t id = 0;
  std::int32_t request = 0;
  std::int32_t fromFactory = 0;
  std::int32_t index = -1;
  std::int32_t group = -1;
  QLN_TRY(readRegistry(registry, id));
  QLN_TRY(in.readI32(request));
  QLN_TRY(in.readI32(fromFactory));
  QLN_TRY(in.readI32(index));
  QLN_TRY(in.readI32(group));
  CParamInterfaceMessage record;
  // The registry writes the preset into its own message, which sendRegistryData then appends after
  // its header.
  QLN_TRY(registry->acquirePreset(fromFactory != 0, index, group, record));
  QLN_TRY(sendRegistryData(id, request, record));
  return nullptr;
}

// Payload after the listener id: int32 request number, int32 from-factory flag.
CErrorPtr CParamInterfaceBase::onRequestBank(CEventParams&, CObject*) {
  CAudioParamRegistry* registry = nullptr;
  std::uint32_t id = 0;
  std::int32_t request = 0;
  std::int32_t fromFactory = 0;
  QLN_TRY(readRegistry(registry, id));
  QLN_TRY(in.readI32(request));
  QLN_TRY(in.readI32(fromFactory));
  CParamInterfaceMessage record;
  QLN_TRY(registry->acquireBank(fromFactory != 0, record));
  QLN_TRY(sendRegistryData(id, request, record));
  return nullptr;
}

CErrorPtr CParamInterfaceBase::sendRegistryData(std::uint32_t listenerId, std::int32_t request,
                                                const CParamInterfaceMessage& record) {
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CParamInterfaceClient::kEventRegistryData, message));
  // Header: listener id, the client's request number, kRegistryDataFollows, then the record's
  // bytes.
  QLN_TRY(message.writeU32(listenerId));
  QLN_TRY(message.writeI32(request));
  QLN_TRY(message.writeI32(kRegistryDataFollows));
  QLN_TRY(message.write(record.data(), record.size()));
  QLN_TRY(sendToClient(clientOf(listenerId), std::move(message)));
  return nullptr;
}

// The preset commands that carry nothing after the listener id.
CErrorPtr CParamInterfaceBase::runOnRegistry(CErrorPtr (CAudioParamRegistry::*command)()) {
  CAudioParamRegistry* registry = nullptr;
  std::uint32_t id = 0;
  QLN_TRY(readRegistry(registry, id));
  // Calls the chosen member function on the registry the listener id names.
  QLN_TRY((registry->*command)());
  return nullptr;
}

CErrorPtr CParamInterfaceBase::onSetDefaultPreset(CEventParams&, CObject*) {
  return runOnRegistry(&CAudioParamRegistry::storeDefaultPreset);
}

CErrorPtr CParamInterfaceBase::onActivateDefaultPreset(CEventParams&, CObject*) {
  return runOnRegistry(&CAudioParamRegistry::activateDefaultPreset);
}

CErrorPtr CParamInterfaceBase::onExchangeShadowPreset(CEventParams&, CObject*) {
  return runOnRegistry(&CAudioParamRegistry::exchangeShadowPreset);
}

CErrorPtr CParamInterfaceBase::onUpdateShadowPreset(CEventParams&, CObject*) {
  return runOnRegistry(&CAudioParamRegistry::updateShadowPreset);
}

}  // namespace qln

/*
 * The editor-side client turns method calls into messages for the engine's base and hands the
 * base's messages to the listeners registered here. Each listen or create call draws an id from
 * allocateId: the connector's client number shifted by kClientShift, joined with a local number.
 * The id is kept in paramListeners, registryListeners or openUndoIds, so that incoming "update-*"
 * and "registry-data" messages can find their listener by id. executeBaseMessage opens the buffer
 * in `in`, reads the event name and runs the matching handler, which reads the rest of the payload
 * from `in`.
 */
#include "Other/CParamInterfaceClient.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioPreset.h"
#include "Other/CParamInterfaceBase.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Other/CParamInterfaceParamListener.h"
#include "Other/CParamInterfaceRegistryListener.h"
#include "Other/CParamInterfaceValue.h"

namespace qln {

CParamInterfaceClient::CParamInterfaceClient() = default;

CParamInterfaceClient::~CParamInterfaceClient() {
  // Passes null to the connector's attachClient before this object goes away.
  if (clientConnector) clientConnector->attachClient(nullptr);
}

void CParamInterfaceClient::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addEventMethod<&CParamInterfaceClient::onUpdateUndoHistory>(kEventUpdateUndoHistory);
  declaration.addEventMethod<&CParamInterfaceClient::onUpdateParamInfo>(kEventUpdateParamInfo);
  declaration.addEventMethod<&CParamInterfaceClient::onUpdateParam>(kEventUpdateParam);
  declaration.addEventMethod<&CParamInterfaceClient::onUpdateRegistry>(kEventUpdateRegistry);
  declaration.addEventMethod<&CParamInterfaceClient::onRegistryData>(kEventRegistryData);
}

CErrorPtr CParamInterfaceClient::init() {
  QLN_TRY(CObject::init());
  // init fails if no object is found through kAttrClientConnector; otherwise the connector is
  // given this client.
  QLN_TRY(findObjectByAttr(kAttrClientConnector, clientConnector));
  clientConnector->attachClient(this);
  return nullptr;
}

void CParamInterfaceClient::onConnectorGone(CParamInterfaceClientConnector& gone) {
  std::lock_guard hold(lock);
  // Only the connector currently held is forgotten; a notice from any other connector changes
  // nothing.
  if (clientConnector == &gone) clientConnector = nullptr;
}

CErrorPtr CParamInterfaceClient::executeBaseMessage(const void* data, std::size_t size) {
  // The lock covers the whole dispatch, so handlers use `in` and the listener maps without locking
  // again, and listener callbacks run under this lock.
  std::lock_guard hold(lock);
  in.open(data, size);
  std::string event;
  QLN_TRY(in.readString(event));
  CEventParams params;
  QLN_TRY(runEvent(event, params));
  return nullptr;
}

// ---- Ids and sending ----

std::uint32_t CParamInterfaceClient::clientId() const {
  // Client number 3 gives 3 << 16 = 0x30000; without a connector the result is 0, which allocateId
  // treats as failure.
  return clientConnector ? clientConnector->clientNumber() << CParamInterfaceBase::kClientShift : 0;
}

// All three containers share one id space, so a parameter listener, a registry listener and an
// open undo record never get the same id.
bool CParamInterfaceClient::isIdInUse(std::uint32_t id) const {
  return paramListeners.count(id) != 0 || registryListeners.count(id) != 0 ||
         openUndoIds.count(id) != 0;
}

// Local numbers run from 1 to kLocalMask and then start over, skipping
// those still in use.
std::uint32_t CParamInterfaceClient::allocateId() {
  const std::uint32_t base = clientId();
  if (base == 0) return 0;
  for (std::uint32_t tries = 0; tries < kLocalMask; ++tries) {
    // Starting from 0, the first local number is 1, and after kLocalMask the count wraps back to
    // 1. A number still in use is skipped; after kLocalMask tries with none free, 0 is returned.
    lastLocal = lastLocal % kLocalMask + 1;
    if (!isIdInUse(base | lastLocal)) return base | lastLocal;
  }
  return 0;
}

CErrorPtr CParamInterfaceClient::send(const CParamInterfaceMessage& message) {
  // Checked on every send because onConnectorGone can clear clientConnector between calls.
  if (!clientConnector) return QLN_ERROR(kMsgNoConnector, fullName());
  QLN_TRY(clientConnector->sendToBase(message));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::sendFields(std::string_view event,
                                            std::initializer_list<std::int32_t> fields) {
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(event, message));
  // Each field is written as a signed 32-bit value, in the order given.
  for (std::int32_t field : fields) QLN_TRY(message.writeI32(field));
  QLN_TRY(send(message));
  return nullptr;
}

namespace {

// Ids travel in the signed fields of sendFields.
std::int32_t asField(std::uint32_t id) {
  return static_cast<std::int32_t>(id);
}

}  // namespace

// ---- Parameters ----

CErrorPtr CParamInterfaceClient::listenParam(std::string_view name,
                                             CParamInterfaceParamListener& listener,
                                             std::uint32_t& id) {
  std::lock_guard hold(lock);
  const std::uint32_t allocated = allocateId();
  // allocateId returns 0 both without a connector and with every local number taken; both cases
  // report kMsgNoConnector.
  if (allocated == 0) return QLN_ERROR(kMsgNoConnector, fullName());
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CParamInterfaceBase::kEventListenParam, message));
  QLN_TRY(message.writeString(name));
  QLN_TRY(message.writeU32(allocated));
  // The map keeps a raw pointer, so the listener must outlive its registration. It is registered
  // before sending and removed again if the send fails.
  paramListeners[allocated] = &listener;
  if (CErrorPtr error = send(message)) {
    paramListeners.erase(allocated);
    return QLN_PASS(error);
  }
  id = allocated;
  return nullptr;
}

CErrorPtr CParamInterfaceClient::unlistenParam(std::uint32_t id) {
  std::lock_guard hold(lock);
  // An unknown or already removed id sends nothing and succeeds.
  if (paramListeners.erase(id) == 0) return nullptr;
  QLN_TRY(sendFields(CParamInterfaceBase::kEventUnlistenParam, {asField(id)}));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::changeParam(std::uint32_t id, const CParamInterfaceValue& value,
                                             std::uint32_t undoId) {
  // The message is built before the lock is taken; only the send is serialised.
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CParamInterfaceBase::kEventChangeParam, message));
  QLN_TRY(message.writeU32(id));
  // kNoUndoData (0) names no undo record.
  QLN_TRY(message.writeU32(undoId));
  QLN_TRY(value.write(message));
  std::lock_guard hold(lock);
  QLN_TRY(send(message));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::resetParam(std::uint32_t id) {
  std::lock_guard hold(lock);
  QLN_TRY(sendFields(CParamInterfaceBase::kEventResetParam, {asField(id)}));
  return nullptr;
}

// ---- Undo ----

CErrorPtr CParamInterfaceClient::createUndoData(std::string_view title, std::int32_t kind,
                                                bool flag, std::uint32_t& undoId) {
  std::lock_guard hold(lock);
  const std::uint32_t allocated = allocateId();
  if (allocated == 0) return QLN_ERROR(kMsgNoConnector, fullName());
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CParamInterfaceBase::kEventCreateUndoData, message));
  QLN_TRY(message.writeU32(allocated));
  QLN_TRY(message.writeString(title));
  QLN_TRY(message.writeI32(kind));
  QLN_TRY(message.writeI32(flag ? 1 : 0));
  QLN_TRY(send(message));
  // The id is recorded only after a successful send, so a failed create leaves nothing in use.
  openUndoIds.insert(allocated);
  undoId = allocated;
  return nullptr;
}

CErrorPtr CParamInterfaceClient::submitUndoData(std::uint32_t undoId) {
  std::lock_guard hold(lock);
  // The id is freed locally even if the send then fails.
  openUndoIds.erase(undoId);
  QLN_TRY(sendFields(CParamInterfaceBase::kEventSubmitUndoData, {asField(undoId)}));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::removeUndoData(std::uint32_t undoId) {
  std::lock_guard hold(lock);
  openUndoIds.erase(undoId);
  QLN_TRY(sendFields(CParamInterfaceBase::kEventRemoveUndoData, {asField(undoId)}));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::requestUndoHistory() {
  std::lock_guard hold(lock);
  // This sends the plain client number, not a shifted id; without a connector it sends 0.
  const std::uint32_t number = clientConnector ? clientConnector->clientNumber() : 0;
  QLN_TRY(sendFields(CParamInterfaceBase::kEventRequestUndoHistory, {asField(number)}));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::setUndoHistoryPos(std::int32_t position) {
  std::lock_guard hold(lock);
  QLN_TRY(sendFields(CParamInterfaceBase::kEventSetUndoHistoryPos, {position}));
  return nullptr;
}

std::vector<std::string> CParamInterfaceClient::undoHistoryNames() const {
  std::lock_guard hold(lock);
  // A copy is returned, so callers can use it without holding the lock.
  return historyNames;
}

std::int32_t CParamInterfaceClient::undoHistoryPosition() const {
  std::lock_guard hold(lock);
  return historyPosition;
}

// ---- Registries ----

CErrorPtr CParamInterfaceClient::listenRegistry(std::string_view name,
                                                CParamInterfaceRegistryListener& listener,
                                                std::uint32_t& id) {
  std::lock_guard hold(lock);
  const std::uint32_t allocated = allocateId();
  if (allocated == 0) return QLN_ERROR(kMsgNoConnector, fullName());
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CParamInterfaceBase::kEventListenRegistry, message));
  QLN_TRY(message.writeString(name));
  QLN_TRY(message.writeU32(allocated));
  registryListeners[allocated] = &listener;
  if (CErrorPtr error = send(message)) {
    registryListeners.erase(allocated);
    return QLN_PASS(error);
  }
  id = allocated;
  return nullptr;
}

CErrorPtr CParamInterfaceClient::unlistenRegistry(std::uint32_t id) {
  std::lock_guard hold(lock);
  if (registryListeners.erase(id) == 0) return nullptr;
  QLN_TRY(sendFields(CParamInterfaceBase::kEventUnlistenRegistry, {asField(id)}));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::setCurrentProgram(std::uint32_t id, std::int32_t index) {
  std::lock_guard hold(lock);
  QLN_TRY(sendFields(CParamInterfaceBase::kEventSetCurrentProgram, {asField(id), index}));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::activateFactoryPreset(std::uint32_t id, std::int32_t index) {
  std::lock_guard hold(lock);
  QLN_TRY(sendFields(CParamInterfaceBase::kEventActivateFactoryPreset, {asField(id), index}));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::activatePreset(std::uint32_t id, std::int32_t program,
                                                const CAudioPreset& preset) {
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CParamInterfaceBase::kEventActivatePreset, message));
  QLN_TRY(message.writeU32(id));
  QLN_TRY(message.writeI32(program));
  QLN_TRY(preset.write(message));
  std::lock_guard hold(lock);
  QLN_TRY(send(message));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::renamePreset(std::uint32_t id, std::string_view name,
                                              std::int32_t group) {
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CParamInterfaceBase::kEventRenamePreset, message));
  QLN_TRY(message.writeU32(id));
  QLN_TRY(message.writeString(name));
  QLN_TRY(message.writeI32(group));
  std::lock_guard hold(lock);
  QLN_TRY(send(message));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::requestPreset(std::uint32_t id, std::int32_t request,
                                               bool fromFactory, std::int32_t index,
                                               std::int32_t group) {
  std::lock_guard hold(lock);
  QLN_TRY(sendFields(CParamInterfaceBase::kEventRequestPreset,
                     {asField(id), request, fromFactory ? 1 : 0, index, group}));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::requestBank(std::uint32_t id, std::int32_t request,
                                             bool fromFactory) {
  std::lock_guard hold(lock);
  QLN_TRY(sendFields(CParamInterfaceBase::kEventRequestBank,
                     {asField(id), request, fromFactory ? 1 : 0}));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::setDefaultPreset(std::uint32_t id) {
  std::lock_guard hold(lock);
  QLN_TRY(sendFields(CParamInterfaceBase::kEventSetDefaultPreset, {asField(id)}));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::activateDefaultPreset(std::uint32_t id) {
  std::lock_guard hold(lock);
  QLN_TRY(sendFields(CParamInterfaceBase::kEventActivateDefaultPreset, {asField(id)}));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::exchangeShadowPreset(std::uint32_t id) {
  std::lock_guard hold(lock);
  QLN_TRY(sendFields(CParamInterfaceBase::kEventExchangeShadowPreset, {asField(id)}));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::updateShadowPreset(std::uint32_t id) {
  std::lock_guard hold(lock);
  QLN_TRY(sendFields(CParamInterfaceBase::kEventUpdateShadowPreset, {asField(id)}));
  return nullptr;
}

// ---- Engine messages ----

CErrorPtr CParamInterfaceClient::onUpdateUndoHistory(CEventParams&, CObject*) {
  std::int32_t position = 0;
  std::int32_t count = 0;
  QLN_TRY(in.readI32(position));
  QLN_TRY(in.readI32(count));
  std::vector<std::string> names;
  for (std::int32_t k = 0; k < count; ++k) {
    std::string name;
    QLN_TRY(in.readString(name));
    names.push_back(std::move(name));
  }
  // The stored history is replaced only after every name has been read, so a truncated message
  // leaves the old history in place.
  historyNames = std::move(names);
  historyPosition = position;
  // Listeners are notified while the lock is still held.
  QLN_TRY(notifyListeners(kEventUndoHistoryChanged));
  return nullptr;
}

CErrorPtr CParamInterfaceClient::onUpdateParamInfo(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  QLN_TRY(in.readU32(id));
  const auto found = paramListeners.find(id);
  // Messages for ids that are no longer registered, for example after unlistenParam, are ignored.
  if (found == paramListeners.end()) return nullptr;
  std::int32_t hasInfo = 0;
  std::int32_t hasValue = 0;
  CAudioParamInfo info;
  CParamInterfaceValue value;
  QLN_TRY(in.readI32(hasInfo));
  // Each flag says whether its part is present; the listener gets null for a missing part.
  if (hasInfo != 0) QLN_TRY(info.load(in, *this));
  QLN_TRY(in.readI32(hasValue));
  if (hasValue != 0) QLN_TRY(value.read(in));
  found->second->onParamInfo(hasInfo != 0 ? &info : nullptr, hasValue != 0 ? &value : nullptr);
  return nullptr;
}

CErrorPtr CParamInterfaceClient::onUpdateParam(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  QLN_TRY(in.readU32(id));
  const auto found = paramListeners.find(id);
  // An unknown id returns before the value is read; the rest of the message stays unread.
  if (found == paramListeners.end()) return nullptr;
  CParamInterfaceValue value;
  QLN_TRY(value.read(in));
  found->second->onParamUpdate(value);
  return nullptr;
}

CErrorPtr CParamInterfaceClient::onUpdateRegistry(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  QLN_TRY(in.readU32(id));
  const auto found = registryListeners.find(id);
  if (found == registryListeners.end()) return nullptr;
  CParamInterfaceRegistryListener::CState received;
  std::int32_t count = 0;
  // Fields are read in a fixed order (flag, registry id, current program, name count, names), and
  // the sender must write them in that order.
  QLN_TRY(in.readI32(received.flag));
  QLN_TRY(in.readString(received.registryId));
  QLN_TRY(in.readI32(received.currentProgram));
  QLN_TRY(in.readI32(count));
  // A count of zero or less gives an empty program list.
  for (std::int32_t k = 0; k < count; ++k) {
    std::string name;
    QLN_TRY(in.readString(name));
    received.programNames.push_back(std::move(name));
  }
  found->second->onRegistryUpdate(received);
  return nullptr;
}

CErrorPtr CParamInterfaceClient::onRegistryData(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  std::int32_t request = 0;
  std::int32_t follows = 0;
  QLN_TRY(in.readU32(id));
  QLN_TRY(in.readI32(request));
  QLN_TRY(in.readI32(follows));
  const auto found = registryListeners.find(id);
  // The listener reads the record itself from `in`, and only when the third field equals
  // kRegistryDataFollows; otherwise the message is dropped.
  if (found == registryListeners.end() || follows != CParamInterfaceBase::kRegistryDataFollows) {
    return nullptr;
  }
  QLN_TRY(found->second->onRegistryData(request, in));
  return nullptr;
}

}  // namespace qln

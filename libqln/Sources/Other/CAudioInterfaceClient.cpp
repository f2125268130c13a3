/*
 * Editor side of the audio interface: requests and subscriptions go to the engine-side base, and
 * its replies are dispatched to facts listeners, the viz processor and the client's own group-name
 * and label lists. The public request methods, and the state they touch, run under clientLock().
 * Ids for viz subscriptions and facts listeners come from allocateId and count as in use alongside
 * the parent's ids. Each reply carries a listener id, and kAllListeners reaches every facts
 * listener through a copy of the map. Group names arrive through a parameter listener that init
 * attaches to the string parameter at the path in kAttrGroupNamesParam.
 */
#include "Other/CAudioInterfaceClient.h"

#include <utility>

#include "Audio/CAudioParamChange.h"
#include "Other/CAudioInterfaceBase.h"
#include "Other/CAudioInterfaceFactsListener.h"
#include "Other/CAudioInterfaceVizProcessor.h"
#include "Other/CParamInterfaceValue.h"

namespace qln {

// ---- Group names ----

void CAudioInterfaceClient::CGroupNamesParamListener::onParamInfo(const CAudioParamInfo*,
                                                                  const CParamInterfaceValue*) {
  // New parameter info discards the collected names; later updates rebuild them.
  owner.groups.clear();
}

// The names are the elements of group 0 of the string parameter.
void CAudioInterfaceClient::CGroupNamesParamListener::onParamUpdate(
    const CParamInterfaceValue& value) {
  // Only string updates of group 0 are used.
  if (value.group != 0 || value.dataType != CAudioParamDataType::kString) return;
  // One past the last element written; for example firstElement 2 and elementCount 3 give end 5.
  const auto end = static_cast<std::size_t>(value.firstElement + value.elementCount);
  // The list grows to fit the update, and a whole-list update also shrinks it to end; for example
  // a whole-list update of 3 elements cuts a 5-name list to 3.
  if (owner.groups.size() < end || (value.flags & CAudioParamChange::kWholeList) != 0) {
    owner.groups.resize(end);
  }
  for (std::int32_t k = 0; k < value.elementCount; ++k) {
    owner.groups[static_cast<std::size_t>(value.firstElement + k)] = value.text(k);
  }
  // onParamUpdate returns void, so a listener error is reported here instead of returned.
  owner.notifyListeners(kEventGroupNamesChanged).report();
}

// ---- Life cycle ----

CAudioInterfaceClient::CAudioInterfaceClient() = default;

// The parent's messages are registered first, then each engine reply name is bound to its handler.
void CAudioInterfaceClient::declare(CClassDecl& declaration) {
  CParamInterfaceClient::declare(declaration);
  declaration.addEventMethod<&CAudioInterfaceClient::onStartViz>(kEventStartViz);
  declaration.addEventMethod<&CAudioInterfaceClient::onStopViz>(kEventStopViz);
  declaration.addEventMethod<&CAudioInterfaceClient::onClearClient>(kEventClearClient);
  declaration.addEventMethod<&CAudioInterfaceClient::onUpdateInternalChannelCount>(
      kEventUpdateInternalChannelCount);
  declaration.addEventMethod<&CAudioInterfaceClient::onUpdateGroupCount>(kEventUpdateGroupCount);
  declaration.addEventMethod<&CAudioInterfaceClient::onUpdateIoChannelCounts>(
      kEventUpdateIoChannelCounts);
  declaration.addEventMethod<&CAudioInterfaceClient::onUpdateSampleRate>(kEventUpdateSampleRate);
  declaration.addEventMethod<&CAudioInterfaceClient::onVizData>(kEventVizData);
  declaration.addEventMethod<&CAudioInterfaceClient::onExportSlotNames>(kEventExportSlotNames);
  declaration.addEventMethod<&CAudioInterfaceClient::onImportChannelLabels>(
      kEventImportChannelLabels);
}

// Without a group-names path no listener is attached and the group list stays empty; the listen id
// is not kept.
CErrorPtr CAudioInterfaceClient::init() {
  QLN_TRY(CParamInterfaceClient::init());
  const std::string groupNamesPath = getAttr(kAttrGroupNamesParam);
  if (groupNamesPath.empty()) return nullptr;
  std::uint32_t id = 0;
  QLN_TRY(listenParam(groupNamesPath, groupNamesListener, id));
  return nullptr;
}

void CAudioInterfaceClient::setVizProcessor(CAudioInterfaceVizProcessor* processor) {
  // Set under clientLock(); while it is null, the start, stop, clear and data messages are
  // ignored.
  std::lock_guard hold(clientLock());
  vizProcessor = processor;
}

bool CAudioInterfaceClient::isIdInUse(std::uint32_t id) const {
  // Adds the facts listener and viz subscription ids to the parent's in-use check.
  return CParamInterfaceClient::isIdInUse(id) || factsListeners.count(id) != 0 ||
         vizIds.count(id) != 0;
}

std::vector<std::string> CAudioInterfaceClient::groupNames() const {
  std::lock_guard hold(clientLock());
  return groups;
}

std::vector<std::string> CAudioInterfaceClient::channelLabels() const {
  std::lock_guard hold(clientLock());
  return labels;
}

// Sends a message holding only the id; its callers already hold clientLock().
CErrorPtr CAudioInterfaceClient::sendId(const char* event, std::uint32_t id) {
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(event, message));
  QLN_TRY(message.writeU32(id));
  QLN_TRY(send(message));
  return nullptr;
}

// ---- Visualisation ----

CErrorPtr CAudioInterfaceClient::listenViz(std::string_view slotName, std::uint32_t slotIndex,
                                           std::uint32_t& id) {
  std::lock_guard hold(clientLock());
  // allocateId gives 0 when no id is available, which is reported as a missing connector.
  const std::uint32_t allocated = allocateId();
  if (allocated == 0) return QLN_ERROR(kMsgNoConnector, fullName());
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CAudioInterfaceBase::kEventListenViz, message));
  QLN_TRY(message.writeU32(allocated));
  QLN_TRY(message.writeString(slotName));
  QLN_TRY(message.writeU32(slotIndex));
  QLN_TRY(send(message));
  // The id is recorded only after send succeeds, so a failed send leaves no subscription behind.
  vizIds.insert(allocated);
  id = allocated;
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::unlistenViz(std::uint32_t id) {
  std::lock_guard hold(clientLock());
  // An id that is unknown or already removed is a no-op and sends nothing.
  if (vizIds.erase(id) == 0) return nullptr;
  QLN_TRY(sendId(CAudioInterfaceBase::kEventUnlistenViz, id));
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::requestVizData(double time) {
  std::lock_guard hold(clientLock());
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CAudioInterfaceBase::kEventRequestVizData, message));
  // Carries clientId, not a listener id, so the engine addresses its reply to this client.
  QLN_TRY(message.writeU32(clientId()));
  QLN_TRY(message.writeDouble(time));
  QLN_TRY(send(message));
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::requestExportSlotNames() {
  std::lock_guard hold(clientLock());
  QLN_TRY(sendId(CAudioInterfaceBase::kEventRequestExportSlotNames, clientId()));
  return nullptr;
}

// ---- Counts, rate and labels ----

CErrorPtr CAudioInterfaceClient::listenFacts(CAudioInterfaceFactsListener& listener,
                                             std::uint32_t& id) {
  // Registers locally and sends nothing. The listener is kept by pointer, so it must stay alive
  // until unlistenFacts.
  std::lock_guard hold(clientLock());
  const std::uint32_t allocated = allocateId();
  if (allocated == 0) return QLN_ERROR(kMsgNoConnector, fullName());
  factsListeners[allocated] = &listener;
  id = allocated;
  return nullptr;
}

void CAudioInterfaceClient::unlistenFacts(std::uint32_t id) {
  std::lock_guard hold(clientLock());
  factsListeners.erase(id);
}

CErrorPtr CAudioInterfaceClient::requestInternalChannelCount(std::uint32_t id) {
  std::lock_guard hold(clientLock());
  // Takes an id from listenFacts; the engine echoes it, so the reply reaches that listener.
  QLN_TRY(sendId(CAudioInterfaceBase::kEventRequestInternalChannelCount, id));
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::requestGroupCount(std::uint32_t id) {
  std::lock_guard hold(clientLock());
  QLN_TRY(sendId(CAudioInterfaceBase::kEventRequestGroupCount, id));
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::requestIoChannelCounts(std::uint32_t id) {
  std::lock_guard hold(clientLock());
  QLN_TRY(sendId(CAudioInterfaceBase::kEventRequestIoChannelCounts, id));
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::requestSampleRate(std::uint32_t id) {
  std::lock_guard hold(clientLock());
  QLN_TRY(sendId(CAudioInterfaceBase::kEventRequestSampleRate, id));
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::importChannelLabels(const std::vector<std::string>& imported) {
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CAudioInterfaceBase::kEventImportChannelLabels, message));
  QLN_TRY(message.writeI32(static_cast<std::int32_t>(imported.size())));
  for (const std::string& label : imported) QLN_TRY(message.writeString(label));
  // The message is built before the lock is taken, and the lock is held only for the send.
  std::lock_guard hold(clientLock());
  QLN_TRY(send(message));
  return nullptr;
}

// ---- Engine messages ----

void CAudioInterfaceClient::forEachFactsListener(
    std::uint32_t id, const std::function<void(CAudioInterfaceFactsListener&)>& deliver) {
  // A single id reaches its listener only while it is registered; replies for unknown ids are
  // dropped.
  if (id != CAudioInterfaceBase::kAllListeners) {
    const auto found = factsListeners.find(id);
    if (found != factsListeners.end()) deliver(*found->second);
    return;
  }
  // A listener may leave while it is told.
  const std::map<std::uint32_t, CAudioInterfaceFactsListener*> current = factsListeners;
  for (const auto& [listenerId, listener] : current) deliver(*listener);
}

// Reads an int32 count and then that many strings; out is assigned only when every read succeeds,
// and a count of 0 or less yields an empty list.
CErrorPtr CAudioInterfaceClient::readStrings(std::vector<std::string>& out) {
  std::int32_t count = 0;
  QLN_TRY(input().readI32(count));
  std::vector<std::string> read;
  for (std::int32_t k = 0; k < count; ++k) {
    std::string text;
    QLN_TRY(input().readString(text));
    read.push_back(std::move(text));
  }
  out = std::move(read);
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::onStartViz(CEventParams&, CObject*) {
  // Without a viz processor, start, stop and clear do nothing.
  if (vizProcessor) vizProcessor->start();
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::onStopViz(CEventParams&, CObject*) {
  if (vizProcessor) vizProcessor->stop();
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::onClearClient(CEventParams&, CObject*) {
  if (vizProcessor) vizProcessor->clear();
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::onUpdateInternalChannelCount(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  std::int32_t count = 0;
  // The id comes first; it selects one listener, or all of them when it is kAllListeners.
  QLN_TRY(input().readU32(id));
  QLN_TRY(input().readI32(count));
  forEachFactsListener(id,
                       [&](CAudioInterfaceFactsListener& l) { l.onInternalChannelCount(count); });
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::onUpdateGroupCount(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  std::int32_t count = 0;
  QLN_TRY(input().readU32(id));
  QLN_TRY(input().readI32(count));
  forEachFactsListener(id, [&](CAudioInterfaceFactsListener& l) { l.onGroupCount(count); });
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::onUpdateIoChannelCounts(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  std::int32_t inputs = 0;
  std::int32_t outputs = 0;
  QLN_TRY(input().readU32(id));
  QLN_TRY(input().readI32(inputs));
  QLN_TRY(input().readI32(outputs));
  forEachFactsListener(
      id, [&](CAudioInterfaceFactsListener& l) { l.onIoChannelCounts(inputs, outputs); });
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::onUpdateSampleRate(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  double rate = 0.0;
  QLN_TRY(input().readU32(id));
  QLN_TRY(input().readDouble(rate));
  forEachFactsListener(id, [&](CAudioInterfaceFactsListener& l) { l.onSampleRate(rate); });
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::onVizData(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  QLN_TRY(input().readU32(id));
  // After the id, the processor parses the rest of the input itself; without a processor the rest
  // is left unread.
  if (vizProcessor) QLN_TRY(vizProcessor->dataReceived(input()));
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::onExportSlotNames(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  std::vector<std::string> names;
  QLN_TRY(input().readU32(id));
  // The names are read in full before the processor check and then moved into the processor.
  QLN_TRY(readStrings(names));
  if (vizProcessor) vizProcessor->exportSlotNamesReceived(std::move(names));
  return nullptr;
}

CErrorPtr CAudioInterfaceClient::onImportChannelLabels(CEventParams&, CObject*) {
  // Replaces the stored labels only when the whole list reads, then tells object listeners.
  QLN_TRY(readStrings(labels));
  QLN_TRY(notifyListeners(kEventChannelLabelsChanged));
  return nullptr;
}

}  // namespace qln

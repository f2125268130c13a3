/*
 * Engine side of the audio parameter interface: client request messages are answered by reading a
 * listener id and replying through sendToClient, and counts, sample rate, viz start/stop and
 * channel labels are pushed to clients when the host asks. Channel facts, sample rate and imported
 * labels pass between the host main thread setters and the message handlers under factsLock, and
 * each reader takes a copy under the lock. Visualisation subscriptions go to the collector
 * resolved in init, and vizSlots remembers each listener's slot so unlisten can release it.
 * Without a collector the viz requests get empty answers.
 */
#include "Other/CAudioInterfaceBase.h"

#include <algorithm>

#include <utility>

#include "Audio/CAudioVizCollector.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceBaseConnector.h"

namespace qln {

namespace {

// The payload of "viz-data" without a collector: the time and an empty list.
constexpr std::int32_t kNoMoreGroups = 0;

}  // namespace

// Registers viz-collector with an empty default, meaning no collector, and binds each client
// message name to its handler; isClientMessage lists the same nine names.
void CAudioInterfaceBase::declare(CClassDecl& declaration) {
  CParamInterfaceBase::declare(declaration);
  declaration.addAttr(kAttrVizCollector, std::string());
  declaration.addEventMethod<&CAudioInterfaceBase::onListenViz>(kEventListenViz);
  declaration.addEventMethod<&CAudioInterfaceBase::onUnlistenViz>(kEventUnlistenViz);
  declaration.addEventMethod<&CAudioInterfaceBase::onRequestVizData>(kEventRequestVizData);
  declaration.addEventMethod<&CAudioInterfaceBase::onRequestExportSlotNames>(
      kEventRequestExportSlotNames);
  declaration.addEventMethod<&CAudioInterfaceBase::onRequestInternalChannelCount>(
      kEventRequestInternalChannelCount);
  declaration.addEventMethod<&CAudioInterfaceBase::onRequestGroupCount>(kEventRequestGroupCount);
  declaration.addEventMethod<&CAudioInterfaceBase::onRequestIoChannelCounts>(
      kEventRequestIoChannelCounts);
  declaration.addEventMethod<&CAudioInterfaceBase::onRequestSampleRate>(kEventRequestSampleRate);
  declaration.addEventMethod<&CAudioInterfaceBase::onImportChannelLabels>(
      kEventImportChannelLabels);
}

// The parent's init runs first; the lookup happens only for a non-empty attribute, so an empty
// value leaves collectorOfViz null, while a failed lookup fails init.
CErrorPtr CAudioInterfaceBase::init() {
  QLN_TRY(CParamInterfaceBase::init());
  if (!getAttr(kAttrVizCollector).empty()) {
    QLN_TRY(findObjectByAttr(kAttrVizCollector, collectorOfViz));
  }
  return nullptr;
}

// kAllListeners becomes the connector's broadcast target; any other id is mapped to the client
// that allocated it.
std::uint32_t CAudioInterfaceBase::targetOf(std::uint32_t listenerId) {
  return listenerId == kAllListeners ? CParamInterfaceBaseConnector::kAllClients
                                     : clientOf(listenerId);
}

// ---- Facts set by the wrapper ----

void CAudioInterfaceBase::setChannelFacts(const CChannelFacts& facts) {
  // Paired with factsNow's lock, so a reader never sees only part of an update to the four counts.
  std::lock_guard hold(factsLock);
  channelFacts = facts;
}

void CAudioInterfaceBase::setSampleRate(double rate) {
  std::lock_guard hold(factsLock);
  sampleRate = rate;
}

// Returns a copy, so the lock is held only while copying and not while messages are sent.
CAudioInterfaceBase::CChannelFacts CAudioInterfaceBase::factsNow() const {
  std::lock_guard hold(factsLock);
  return channelFacts;
}

double CAudioInterfaceBase::sampleRateNow() const {
  std::lock_guard hold(factsLock);
  return sampleRate;
}

std::vector<std::string> CAudioInterfaceBase::importedChannelLabels() const {
  std::lock_guard hold(factsLock);
  return channelLabels;
}

// Message layout: event, listener id, then each field as int32 in list order; for example io
// counts {2, 6} become id, 2, 6. The first failing write or send returns at once and the message
// is dropped.
CErrorPtr CAudioInterfaceBase::sendCounts(const char* event, std::uint32_t listenerId,
                                          std::initializer_list<std::int32_t> fields) {
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(event, message));
  QLN_TRY(message.writeU32(listenerId));
  for (std::int32_t field : fields) QLN_TRY(message.writeI32(field));
  QLN_TRY(sendToClient(targetOf(listenerId), std::move(message)));
  return nullptr;
}

CErrorPtr CAudioInterfaceBase::notifyChannelFacts(std::uint32_t listenerId) {
  // One snapshot for all three messages, so they carry counts from the same update even if
  // setChannelFacts runs between sends; a failed send stops the remaining ones.
  const CChannelFacts facts = factsNow();
  QLN_TRY(sendCounts(CAudioInterfaceClient::kEventUpdateInternalChannelCount, listenerId,
                     {facts.internalChannels}));
  QLN_TRY(sendCounts(CAudioInterfaceClient::kEventUpdateGroupCount, listenerId, {facts.groups}));
  QLN_TRY(sendCounts(CAudioInterfaceClient::kEventUpdateIoChannelCounts, listenerId,
                     {facts.inputs, facts.outputs}));
  return nullptr;
}

CErrorPtr CAudioInterfaceBase::notifySampleRate(std::uint32_t listenerId) {
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CAudioInterfaceClient::kEventUpdateSampleRate, message));
  QLN_TRY(message.writeU32(listenerId));
  // The rate is read under the lock at send time and follows the listener id as a 64-bit float.
  QLN_TRY(message.writeDouble(sampleRateNow()));
  QLN_TRY(sendToClient(targetOf(listenerId), std::move(message)));
  return nullptr;
}

// An event with no payload, sent to every client.
CErrorPtr CAudioInterfaceBase::sendToAll(const char* event) {
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(event, message));
  QLN_TRY(sendToClient(CParamInterfaceBaseConnector::kAllClients, std::move(message)));
  return nullptr;
}

CErrorPtr CAudioInterfaceBase::notifyVizStart() {
  // "clear-client" is sent before the start or stop message, so each client resets its viz state
  // first.
  QLN_TRY(sendToAll(CAudioInterfaceClient::kEventClearClient));
  QLN_TRY(sendToAll(CAudioInterfaceClient::kEventStartViz));
  return nullptr;
}

CErrorPtr CAudioInterfaceBase::notifyVizStop() {
  QLN_TRY(sendToAll(CAudioInterfaceClient::kEventClearClient));
  QLN_TRY(sendToAll(CAudioInterfaceClient::kEventStopViz));
  return nullptr;
}

CErrorPtr CAudioInterfaceBase::sendChannelLabels(const std::vector<std::string>& labels) {
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CAudioInterfaceClient::kEventImportChannelLabels, message));
  // The count is the vector size cast to int32, followed by each label as a string.
  QLN_TRY(message.writeI32(static_cast<std::int32_t>(labels.size())));
  for (const std::string& label : labels) QLN_TRY(message.writeString(label));
  QLN_TRY(sendToClient(CParamInterfaceBaseConnector::kAllClients, std::move(message)));
  return nullptr;
}

// ---- Client messages ----

// Payload: int32 listener id; string slot name; int32 slot index
// (CAudioVizCollector::kFindSlotByName: find or allocate by name).
CErrorPtr CAudioInterfaceBase::onListenViz(CEventParams&, CObject*) {
  // The whole payload is read before the collector check, so the input is consumed even when the
  // request is ignored.
  std::uint32_t id = 0;
  std::string slotName;
  std::uint32_t slotIndex = 0;
  QLN_TRY(input().readU32(id));
  QLN_TRY(input().readString(slotName));
  QLN_TRY(input().readU32(slotIndex));
  if (!collectorOfViz) return nullptr;
  std::int32_t slot = 0;
  QLN_TRY(collectorOfViz->listen(clientOf(id), slotName, slotIndex, slot));
  // Stores the slot the collector chose; a second listen with the same id overwrites the entry.
  vizSlots[id] = slot;
  return nullptr;
}

CErrorPtr CAudioInterfaceBase::onUnlistenViz(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  QLN_TRY(input().readU32(id));
  const auto found = vizSlots.find(id);
  // An unknown id is ignored; the entry is removed whether or not a collector exists to be told.
  if (found == vizSlots.end()) return nullptr;
  if (collectorOfViz) collectorOfViz->unlisten(clientOf(id), found->second);
  vizSlots.erase(found);
  return nullptr;
}

// Payload: int32 listener id; 64-bit float pull time.
CErrorPtr CAudioInterfaceBase::onRequestVizData(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  double time = 0.0;
  QLN_TRY(input().readU32(id));
  QLN_TRY(input().readDouble(time));
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CAudioInterfaceClient::kEventVizData, message));
  QLN_TRY(message.writeU32(id));
  // Without a collector the reply is the pull time and a group count of zero, which the client
  // reads as an empty list.
  if (collectorOfViz) {
    QLN_TRY(collectorOfViz->writeVizData(time, message));
  } else {
    QLN_TRY(message.writeDouble(time));
    QLN_TRY(message.writeI32(kNoMoreGroups));
  }
  // Only the requesting listener's client gets the reply.
  QLN_TRY(sendToClient(clientOf(id), std::move(message)));
  return nullptr;
}

CErrorPtr CAudioInterfaceBase::onRequestExportSlotNames(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  QLN_TRY(input().readU32(id));
  // Without a collector the list is empty, so the reply carries a count of 0.
  const std::vector<std::string> names =
      collectorOfViz ? collectorOfViz->exportSlotNames() : std::vector<std::string>();
  CParamInterfaceMessage message;
  QLN_TRY(CParamInterfaceMessage::start(CAudioInterfaceClient::kEventExportSlotNames, message));
  QLN_TRY(message.writeU32(id));
  QLN_TRY(message.writeI32(static_cast<std::int32_t>(names.size())));
  for (const std::string& name : names) QLN_TRY(message.writeString(name));
  QLN_TRY(sendToClient(clientOf(id), std::move(message)));
  return nullptr;
}

CErrorPtr CAudioInterfaceBase::onRequestInternalChannelCount(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  QLN_TRY(input().readU32(id));
  // Each count request is answered only to the asking listener's client, from the current facts.
  QLN_TRY(sendCounts(CAudioInterfaceClient::kEventUpdateInternalChannelCount, id,
                     {factsNow().internalChannels}));
  return nullptr;
}

CErrorPtr CAudioInterfaceBase::onRequestGroupCount(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  QLN_TRY(input().readU32(id));
  QLN_TRY(sendCounts(CAudioInterfaceClient::kEventUpdateGroupCount, id, {factsNow().groups}));
  return nullptr;
}

CErrorPtr CAudioInterfaceBase::onRequestIoChannelCounts(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  QLN_TRY(input().readU32(id));
  // One snapshot, so inputs and outputs come from the same update.
  const CChannelFacts facts = factsNow();
  QLN_TRY(sendCounts(CAudioInterfaceClient::kEventUpdateIoChannelCounts, id,
                     {facts.inputs, facts.outputs}));
  return nullptr;
}

CErrorPtr CAudioInterfaceBase::onRequestSampleRate(CEventParams&, CObject*) {
  std::uint32_t id = 0;
  QLN_TRY(input().readU32(id));
  QLN_TRY(notifySampleRate(id));
  return nullptr;
}

CErrorPtr CAudioInterfaceBase::onImportChannelLabels(CEventParams&, CObject*) {
  std::int32_t count = 0;
  QLN_TRY(input().readI32(count));
  // Labels collect in a local vector, so a read failure midway leaves the stored labels unchanged;
  // a count of 0 or less gives an empty list.
  std::vector<std::string> labels;
  for (std::int32_t k = 0; k < count; ++k) {
    std::string label;
    QLN_TRY(input().readString(label));
    labels.push_back(std::move(label));
  }
  {
    std::lock_guard hold(factsLock);
    channelLabels = std::move(labels);
  }
  // Listeners are told after the lock is released, so they can call importedChannelLabels without
  // blocking on the non-recursive mutex.
  QLN_TRY(notifyListeners(kEventChannelLabelsImported));
  return nullptr;
}

bool CAudioInterfaceBase::isClientMessage(std::string_view event) const {
  static constexpr const char* kMessages[] = {kEventListenViz,
                                              kEventUnlistenViz,
                                              kEventRequestVizData,
                                              kEventRequestExportSlotNames,
                                              kEventRequestInternalChannelCount,
                                              kEventRequestGroupCount,
                                              kEventRequestIoChannelCounts,
                                              kEventRequestSampleRate,
                                              kEventImportChannelLabels};
  // std::find compares each const char* with the string_view by content; names this class does not
  // add are decided by the parent.
  return std::find(std::begin(kMessages), std::end(kMessages), event) != std::end(kMessages) ||
         CParamInterfaceBase::isClientMessage(event);
}

}  // namespace qln

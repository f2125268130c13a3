/*
 * Sits between the editor's views and an audio interface client. A timer child calls tick, which,
 * while started and given a client, asks the client for visualisation data. dataReceived parses a
 * timed pull, releases every queued pull whose time is not later than the new one, and then queues
 * the new pull under its own time. Listeners register per slot name, and the first listener of a
 * slot subscribes that slot through the client when one is set. Delivery walks the released pulls
 * in ascending or descending time order and hands each record of a group to every listener of its
 * slot.
 */
#include "UI/CVizExchange.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "Audio/CAudioVizCollector.h"
#include "Core/CClock.h"
#include "Core/CDataNode.h"
#include "Core/CTimerQueued.h"
#include "Other/CAudioInterfaceClient.h"

namespace qln {

CVizExchange::CVizExchange() = default;

CVizExchange::~CVizExchange() {
  // Detaches from the client so it no longer calls into this object; this needs the client to
  // still exist.
  if (client) client->setVizProcessor(nullptr);
}

void CVizExchange::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  // setFps ignores the value while no timer exists, so an fps that arrives before init has created
  // the timer is dropped.
  declaration.addAttrMethod<&CVizExchange::setFps>(kAttrFps, QLN_HERE);
  declaration.addEventMethod<&CVizExchange::onTimer>(kEventOnTimer);
}

CErrorPtr CVizExchange::init() {
  QLN_TRY(CObject::init());
  inactiveTimeout = getAttrDouble(kAttrInactiveTimeout);
  // An unset order-asc counts as true; only a set value that reads as false selects newest-first
  // delivery.
  ascending = !hasAttr(kAttrOrderAsc) || getAttrBool(kAttrOrderAsc);
  // With an empty interface-client, client stays null: no slot is subscribed and tick never pulls.
  if (!getAttr(kAttrInterfaceClient).empty()) {
    QLN_TRY(findObjectByAttr(kAttrInterfaceClient, client));
    client->setVizProcessor(this);
  }
  // When finding the client fails, QLN_TRY returns before the timer is created.
  QLN_TRY(createTimer());
  return nullptr;
}

CErrorPtr CVizExchange::createTimer() {
  QLN_TRY(CTimerQueued::createChildOf(*this, kTimerName, kEventOnTimer, timer));
  return nullptr;
}

CErrorPtr CVizExchange::setFps(std::string_view value) {
  if (timer) QLN_TRY(timer->setAttr(CTimerQueued::kAttrFps, value));
  return nullptr;
}

CErrorPtr CVizExchange::onTimer(CEventParams&, CObject*) {
  QLN_TRY(tick(CClock::secondsSinceStart()));
  return nullptr;
}

CErrorPtr CVizExchange::tick(double now) {
  // Example: with a 0.5 s timeout and the latest payload at 10.0, a tick at 10.6 releases the
  // entries queued up to 10.0. An empty queue skips this step, so idle ticks do nothing.
  if (inactiveTimeout > 0.0 && !queued.empty() && now - latestPullTime >= inactiveTimeout) {
    releaseUpTo(latestPullTime);
  }
  // Pulls only between start and stop, and only with a client.
  if (started && client) QLN_TRY(client->requestVizData(now));
  return nullptr;
}

// ---- Listeners ----

CErrorPtr CVizExchange::addListener(std::string_view slotName, CListener& listener) {
  // The map's transparent comparator lets the string_view be looked up without building a string.
  auto slot = slotListeners.find(slotName);
  if (slot == slotListeners.end()) {
    CSlotListeners added;
    // Without a client, the slot entry keeps subscription 0.
    if (client) {
      // When listenViz fails, QLN_TRY returns before either the slot or the listener is added.
      QLN_TRY(client->listenViz(slotName, CAudioVizCollector::kFindSlotByName, added.subscription));
    }
    slot = slotListeners.emplace(std::string(slotName), std::move(added)).first;
  }
  // The same listener added twice is stored twice and hears each record twice; removeListener
  // drops every copy.
  slot->second.listeners.push_back(&listener);
  return nullptr;
}

CErrorPtr CVizExchange::removeListener(CListener& listener) {
  for (auto slot = slotListeners.begin(); slot != slotListeners.end();) {
    std::vector<CListener*>& listeners = slot->second.listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), &listener), listeners.end());
    if (!listeners.empty()) {
      ++slot;
      continue;
    }
    // Read before erase destroys the entry.
    const std::uint32_t subscription = slot->second.subscription;
    slot = slotListeners.erase(slot);
    if (client) QLN_TRY(client->unlistenViz(subscription));
  }
  return nullptr;
}

// ---- Data ----

void CVizExchange::start() {
  started = true;
}

void CVizExchange::stop() {
  started = false;
}

void CVizExchange::clear() {
  // Queued pulls are dropped without being delivered.
  queued.clear();
}

CErrorPtr CVizExchange::dataReceived(CInputStream& in) {
  double time = 0.0;
  CPull pull;
  QLN_TRY(in.readDouble(time));
  QLN_TRY(readPull(in, pull));
  // Releasing happens before queueing, so a pull at 1.0 is delivered only when the payload at 2.0
  // comes, and the pull at 2.0 then waits for the next payload or the timeout.
  releaseUpTo(time);
  latestPullTime = time;
  // An empty pull still moves latestPullTime, which restarts the inactivity timeout, but it queues
  // nothing.
  if (pull.empty()) return nullptr;
  CPull& entry = queued[time];
  std::move(pull.begin(), pull.end(), std::back_inserter(entry));
  return nullptr;
}

// Reads groups made of an int32 record count, a slot name and that many records, until a count of
// 0 ends the pull.
CErrorPtr CVizExchange::readPull(CInputStream& in, CPull& pull) {
  while (true) {
    std::int32_t count = 0;
    QLN_TRY(in.readI32(count));
    if (count == 0) return nullptr;
    if (count < 0) return QLN_ERROR(kMsgInvalidCount, count);
    CGroup group;
    QLN_TRY(in.readString(group.slotName));
    for (std::int32_t index = 0; index < count; ++index) {
      CAudioVizDataPtr record;
      QLN_TRY(CAudioVizData::read(in, record));
      // A kind this editor does not know is read past and left out.
      if (record) group.records.push_back(std::move(record));
    }
    pull.push_back(std::move(group));
  }
}

void CVizExchange::releaseUpTo(double time) {
  // upper_bound also includes an entry at exactly `time`.
  const auto end = queued.upper_bound(time);
  // Taken out first: a listener may clear the exchange while it is called.
  std::map<double, CPull> due;
  due.insert(std::make_move_iterator(queued.begin()), std::make_move_iterator(end));
  queued.erase(queued.begin(), end);
  if (ascending) {
    for (const auto& [pullTime, pull] : due) deliver(pull);
  } else {
    // Newest pull first; the groups and records inside each pull keep their order.
    for (auto entry = due.rbegin(); entry != due.rend(); ++entry) deliver(entry->second);
  }
}

void CVizExchange::deliver(const CPull& pull) const {
  for (const CGroup& group : pull) {
    const auto slot = slotListeners.find(group.slotName);
    // Groups of slots that nobody listens to are skipped.
    if (slot == slotListeners.end()) continue;
    // A copy, since a listener may add or remove listeners.
    const std::vector<CListener*> listeners = slot->second.listeners;
    for (const CAudioVizDataPtr& record : group.records) {
      // Every listener gets a record before the next record goes out.
      for (CListener* listener : listeners) listener->onVizRecord(group.slotName, *record);
    }
  }
}

void CVizExchange::exportSlotNamesReceived(std::vector<std::string> names) {
  // Equal lists raise no event, so listeners hear only real changes.
  if (names == exportNames) return;
  exportNames = std::move(names);
  notifyListeners(kEventExportSlotNamesChanged).report();
}

}  // namespace qln

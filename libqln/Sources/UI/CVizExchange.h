#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioVizData.h"
#include "Core/CObject.h"
#include "Other/CAudioInterfaceVizProcessor.h"

namespace qln {

class CAudioInterfaceClient;
class CTimerQueued;

// The editor side of the visualisation data path (tag "ui:viz-exchange"): on
// each tick of its timer it pulls the engine's records through its interface
// client, and it hands them to the listeners of their slots one pull late, in
// the time order of the pulls, so that views see the audio's timing rather
// than the message path's.
//
// Timing: a payload is queued under its pull time; when the next payload
// arrives, every entry not later than the new pull time is delivered first.
// When no payload arrives for `inactive-timeout` seconds (playback stopped, the
// engine went quiet), the entries still queued are delivered anyway, so views
// do not keep stale data. `order-asc` ("true" unless set) delivers the due
// entries oldest first; "false" delivers them newest first, for views that
// keep only the latest record.
//
// The interface client must outlive the exchange. [editor thread]
class CVizExchange : public CObject, public CAudioInterfaceVizProcessor {
 public:
  static constexpr const char* kTag = "ui:viz-exchange";
  static constexpr const char* kAttrInterfaceClient = "interface-client";
  // Seconds; 0 or unset never releases queued entries without new data.
  static constexpr const char* kAttrInactiveTimeout = "inactive-timeout";
  static constexpr const char* kAttrOrderAsc = "order-asc";
  // Tag of the timer child; core:timer when unset.
  static constexpr const char* kAttrTimerTag = "timer-tag";
  // Polls per second; changing it retunes the running timer.
  static constexpr const char* kAttrFps = "fps";
  static constexpr const char* kEventOnTimer = "on-timer";
  // Raised to its object listeners when the engine's export slot names change.
  static constexpr const char* kEventExportSlotNamesChanged = "export-slot-names-changed";
  static constexpr const char* kTimerName = "timer";

  static constexpr const char* kMsgInvalidCount =
      "@qlnstr_CVizExchange_dataReceived_InvalidCount Invalid record count %1.";

  // A view that shows the records of one slot.
  class CListener {
   public:
    virtual ~CListener() = default;
    // One record of `slotName`, in time order; valid during the call only.
    virtual void onVizRecord(std::string_view slotName, const CAudioVizData& record) = 0;
  };

  CVizExchange();
  ~CVizExchange() override;

  static void declare(CClassDecl& declaration);

  // Becomes the visualisation processor of `interface-client` (when set) and
  // creates and starts its timer.
  CErrorPtr init() override;

  // Not owned; stays until removeListener. The first listener of a slot
  // subscribes the slot through the client, the last one to leave ends it.
  CErrorPtr addListener(std::string_view slotName, CListener& listener);
  CErrorPtr removeListener(CListener& listener);

  // ---- CAudioInterfaceVizProcessor ----

  void start() override;
  void stop() override;
  void clear() override;
  // Parses the whole payload before anything is queued or delivered.
  CErrorPtr dataReceived(CInputStream& in) override;
  void exportSlotNamesReceived(std::vector<std::string> names) override;

  // What each tick does at `now` (seconds on the editor's clock): delivers the
  // entries the inactivity timeout makes due, then, between start and stop,
  // asks the client for the records produced since the last pull.
  CErrorPtr tick(double now);

  bool isStarted() const { return started; }
  // Pulls whose records wait for delivery.
  std::size_t queuedPulls() const { return queued.size(); }
  const std::vector<std::string>& exportSlotNames() const { return exportNames; }

 private:
  struct CGroup {
    std::string slotName;
    std::vector<CAudioVizDataPtr> records;
  };
  using CPull = std::vector<CGroup>;

  struct CSlotListeners {
    std::uint32_t subscription = 0;
    std::vector<CListener*> listeners;
  };

  CErrorPtr setFps(std::string_view value);
  CErrorPtr onTimer(CEventParams& params, CObject* sender);
  CErrorPtr createTimer();
  static CErrorPtr readPull(CInputStream& in, CPull& pull);
  // Delivers and forgets the entries queued under a time up to `time`.
  void releaseUpTo(double time);
  void deliver(const CPull& pull) const;

  CAudioInterfaceClient* client = nullptr;
  CTimerQueued* timer = nullptr;
  double inactiveTimeout = 0.0;
  bool ascending = true;
  bool started = false;
  // The pull time of the latest payload; the inactivity timeout runs from it.
  double latestPullTime = 0.0;
  std::map<double, CPull> queued;
  std::map<std::string, CSlotListeners, std::less<>> slotListeners;
  std::vector<std::string> exportNames;
};

}  // namespace qln

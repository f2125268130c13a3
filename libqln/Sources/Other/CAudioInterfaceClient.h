#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceParamListener.h"

namespace qln {

class CAudioInterfaceFactsListener;
class CAudioInterfaceVizProcessor;

// The editor-side endpoint of an audio plug-in's parameter interface (tag
// "audio:interface-client"). Beyond the parameter service it passes the
// visualisation messages to its visualisation processor (none: they are
// ignored), answers of the count and rate requests to the facts listener
// whose id they carry (CAudioInterfaceBase::kAllListeners: to every one),
// and follows the group names parameter named by `group-names-param`.
// [editor thread]
class CAudioInterfaceClient : public CParamInterfaceClient {
 public:
  static constexpr const char* kTag = "audio:interface-client";
  static constexpr const char* kAttrGroupNamesParam = "group-names-param";
  // Raised to its object listeners.
  static constexpr const char* kEventGroupNamesChanged = "group-names-changed";
  static constexpr const char* kEventChannelLabelsChanged = "channel-labels-changed";

  // The engine messages it adds, in its event table's order.
  static constexpr const char* kEventStartViz = "start-viz";
  static constexpr const char* kEventStopViz = "stop-viz";
  static constexpr const char* kEventClearClient = "clear-client";
  static constexpr const char* kEventUpdateInternalChannelCount = "update-internal-channel-count";
  static constexpr const char* kEventUpdateGroupCount = "update-group-count";
  static constexpr const char* kEventUpdateIoChannelCounts = "update-io-channel-counts";
  static constexpr const char* kEventUpdateSampleRate = "update-sample-rate";
  static constexpr const char* kEventVizData = "viz-data";
  static constexpr const char* kEventExportSlotNames = "export-slot-names";
  static constexpr const char* kEventImportChannelLabels = "import-channel-labels";

  // Keeps the client's copy of the group names: one string per group.
  class CGroupNamesParamListener : public CParamInterfaceParamListener {
   public:
    explicit CGroupNamesParamListener(CAudioInterfaceClient& client) : owner(client) {}
    void onParamInfo(const CAudioParamInfo* info, const CParamInterfaceValue* value) override;
    void onParamUpdate(const CParamInterfaceValue& value) override;

   private:
    CAudioInterfaceClient& owner;
  };

  CAudioInterfaceClient();

  static void declare(CClassDecl& declaration);

  // Attaches like the plain client, then listens to `group-names-param`
  // when it is set.
  CErrorPtr init() override;

  // Not owned; null ignores the visualisation messages from now on.
  void setVizProcessor(CAudioInterfaceVizProcessor* processor);

  // ---- Visualisation ----

  // Subscribes to a slot by name (slotIndex CAudioVizCollector's
  // kFindSlotByName) or by index, renaming it; `id` receives the
  // subscription's listener id.
  CErrorPtr listenViz(std::string_view slotName, std::uint32_t slotIndex, std::uint32_t& id);
  CErrorPtr unlistenViz(std::uint32_t id);
  // Pulls the records produced since the last pull; `time` is the pull's
  // time stamp. Answered by "viz-data" to the processor.
  CErrorPtr requestVizData(double time);
  // Answered by "export-slot-names" to the processor.
  CErrorPtr requestExportSlotNames();

  // ---- Counts, rate and labels ----

  // Not owned; must stay until unlistenFacts. No message is sent.
  CErrorPtr listenFacts(CAudioInterfaceFactsListener& listener, std::uint32_t& id);
  void unlistenFacts(std::uint32_t id);
  CErrorPtr requestInternalChannelCount(std::uint32_t id);
  CErrorPtr requestGroupCount(std::uint32_t id);
  CErrorPtr requestIoChannelCounts(std::uint32_t id);
  CErrorPtr requestSampleRate(std::uint32_t id);
  // Passes channel labels to the engine.
  CErrorPtr importChannelLabels(const std::vector<std::string>& labels);

  // The group names as last received; the labels the engine sent last.
  std::vector<std::string> groupNames() const;
  std::vector<std::string> channelLabels() const;

 protected:
  bool isIdInUse(std::uint32_t id) const override;

 private:
  CErrorPtr onStartViz(CEventParams& params, CObject* sender);
  CErrorPtr onStopViz(CEventParams& params, CObject* sender);
  CErrorPtr onClearClient(CEventParams& params, CObject* sender);
  CErrorPtr onUpdateInternalChannelCount(CEventParams& params, CObject* sender);
  CErrorPtr onUpdateGroupCount(CEventParams& params, CObject* sender);
  CErrorPtr onUpdateIoChannelCounts(CEventParams& params, CObject* sender);
  CErrorPtr onUpdateSampleRate(CEventParams& params, CObject* sender);
  CErrorPtr onVizData(CEventParams& params, CObject* sender);
  CErrorPtr onExportSlotNames(CEventParams& params, CObject* sender);
  CErrorPtr onImportChannelLabels(CEventParams& params, CObject* sender);

  // Calls `deliver` on the facts listener `id` names, or on all of them.
  void forEachFactsListener(std::uint32_t id,
                            const std::function<void(CAudioInterfaceFactsListener&)>& deliver);
  CErrorPtr readStrings(std::vector<std::string>& out);
  CErrorPtr sendId(const char* event, std::uint32_t id);

  CAudioInterfaceVizProcessor* vizProcessor = nullptr;
  std::map<std::uint32_t, CAudioInterfaceFactsListener*> factsListeners;
  std::set<std::uint32_t> vizIds;
  CGroupNamesParamListener groupNamesListener{*this};
  std::vector<std::string> groups;
  std::vector<std::string> labels;
};

}  // namespace qln

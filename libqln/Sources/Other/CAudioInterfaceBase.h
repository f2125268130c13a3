#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Other/CParamInterfaceBase.h"

namespace qln {

class CAudioVizCollector;

// The parameter interface's engine side of an audio plug-in instance (tag
// "audio:interface-base"); the shipped instance names it "interface-base".
// Beyond the parameter service it answers the editor's requests for
// visualisation data and export slot names (through the CAudioVizCollector
// named by `viz-collector`, which may be left empty: the requests are then
// answered empty) and for the channel and group counts and the sample rate,
// which the audio wrapper sets.
//
// The count and rate answers carry, after the listener id: int32 internal
// channel count; int32 group count; int32 input and int32 output channel
// count; 64-bit float sample rate in hertz. Channel labels, both ways, are
// an int32 count and that many strings.
class CAudioInterfaceBase : public CParamInterfaceBase {
 public:
  static constexpr const char* kTag = "audio:interface-base";
  static constexpr const char* kAttrVizCollector = "viz-collector";
  // Raised to its object listeners when the editor imported channel labels.
  static constexpr const char* kEventChannelLabelsImported = "channel-labels-imported";

  // The client messages it adds, in its event table's order.
  static constexpr const char* kEventListenViz = "listen-viz";
  static constexpr const char* kEventUnlistenViz = "unlisten-viz";
  static constexpr const char* kEventRequestVizData = "request-viz-data";
  static constexpr const char* kEventRequestExportSlotNames = "request-export-slot-names";
  static constexpr const char* kEventRequestInternalChannelCount = "request-internal-channel-count";
  static constexpr const char* kEventRequestGroupCount = "request-group-count";
  static constexpr const char* kEventRequestIoChannelCounts = "request-io-channel-counts";
  static constexpr const char* kEventRequestSampleRate = "request-sample-rate";
  static constexpr const char* kEventImportChannelLabels = "import-channel-labels";

  // A listener id that addresses every listener of every client.
  static constexpr std::uint32_t kAllListeners = 0xFFFFFFFFu;

  // What the audio wrapper tells the editor about the processing.
  struct CChannelFacts {
    std::int32_t internalChannels = 0;
    std::int32_t groups = 0;
    std::int32_t inputs = 0;
    std::int32_t outputs = 0;
  };

  static void declare(CClassDecl& declaration);

  // Resolves `viz-collector` when it is set.
  CErrorPtr init() override;

  CAudioVizCollector* vizCollector() const { return collectorOfViz; }

  // [host main thread]
  void setChannelFacts(const CChannelFacts& facts);
  void setSampleRate(double rate);
  // Sends the three count messages, or "update-sample-rate", to the client
  // of `listenerId` (kAllListeners: every client). [host main thread]
  CErrorPtr notifyChannelFacts(std::uint32_t listenerId = kAllListeners);
  CErrorPtr notifySampleRate(std::uint32_t listenerId = kAllListeners);
  // "clear-client" then "start-viz" (or "stop-viz") to every client.
  // [host main thread]
  CErrorPtr notifyVizStart();
  CErrorPtr notifyVizStop();
  // Sends channel labels to every client. [host main thread]
  CErrorPtr sendChannelLabels(const std::vector<std::string>& labels);
  // The labels the editor imported last. [any thread]
  std::vector<std::string> importedChannelLabels() const;

 protected:
  bool isClientMessage(std::string_view event) const override;

 private:
  CErrorPtr onListenViz(CEventParams& params, CObject* sender);
  CErrorPtr onUnlistenViz(CEventParams& params, CObject* sender);
  CErrorPtr onRequestVizData(CEventParams& params, CObject* sender);
  CErrorPtr onRequestExportSlotNames(CEventParams& params, CObject* sender);
  CErrorPtr onRequestInternalChannelCount(CEventParams& params, CObject* sender);
  CErrorPtr onRequestGroupCount(CEventParams& params, CObject* sender);
  CErrorPtr onRequestIoChannelCounts(CEventParams& params, CObject* sender);
  CErrorPtr onRequestSampleRate(CEventParams& params, CObject* sender);
  CErrorPtr onImportChannelLabels(CEventParams& params, CObject* sender);

  // Sends `event` with the listener id and int32 `fields` to its client.
  CErrorPtr sendCounts(const char* event, std::uint32_t listenerId,
                       std::initializer_list<std::int32_t> fields);
  CErrorPtr sendToAll(const char* event);
  static std::uint32_t targetOf(std::uint32_t listenerId);
  CChannelFacts factsNow() const;
  double sampleRateNow() const;

  CAudioVizCollector* collectorOfViz = nullptr;
  // Listener id -> the slot it subscribed to.
  std::map<std::uint32_t, std::int32_t> vizSlots;
  // Guarded by factsLock: set on the host main thread, read by messages.
  mutable std::mutex factsLock;
  CChannelFacts channelFacts;
  double sampleRate = 0.0;
  std::vector<std::string> channelLabels;
};

}  // namespace qln

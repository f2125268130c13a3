#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioProcessGraph.h"
#include "Audio/CAudioSideChain.h"
#include "Core/CError.h"

namespace qln {

class CAudioCCTable;
class CAudioEnv;
class CAudioExtParam;
class CAudioExtParamList;
class CAudioInterfaceBase;
class CAudioParamCollector;
class CAudioVizCollector;
class CInstanceRoot;
class CObject;
class COutputStream;

// The host-independent half of a plug-in instance: it builds the instance's
// tree from the definitions, finds what the audio path needs, and runs the
// host's blocks. A host binding derives from it and supplies the host calls.
//
// Virtual operations in slot order: 0 destructor; 1 onHostParamValue (a
// parameter's value for the host); 2 init; 3 beginHostEdit and 4
// endHostEdit (a host edit gesture); 5 requestWindowSize; 6
// onProgramChange; 7 onLatencyChanged; 8 onTimedEvent and 9
// onTimedCustomEvent. 1, 3, 4 and 5 are the binding's.
//
// Threads: init, prepare, the set-up calls and the state calls run on the
// host main thread (never while process runs for prepare); process and
// queueEvent on the audio thread, which never allocates, never waits on a
// lock (the audio environment's lock is taken by spinning on a try-lock and
// held only for a hand-over) and never does I/O.
class CAudioWrapper {
 public:
  // Longest sub-block the engine runs.
  static constexpr std::int32_t kMaxSubBlock = 512;
  static constexpr std::size_t kEventCapacity = 1024;
  static constexpr std::size_t kStatePrefixBytes = 16;
  static constexpr std::size_t kStateInitialCapacity = 16384;
  static constexpr std::int32_t kMaxIntChannels = 16;
  static constexpr std::int32_t kMaxGroups = 8;
  static constexpr std::int32_t kDefaultChannels = 2;
  // Offline oversampling levels move with the rate around these.
  static constexpr double kLowRateLimit = 72000.0;
  static constexpr double kHighRateLimit = 144000.0;
  static constexpr std::int32_t kMaxOversamplingLevel = 3;
  static constexpr double kDefaultTail = 0.4;
  // Sample rates the engine runs at, in hertz; buffers and filter designs
  // grow with the rate, so a wild rate is refused rather than tried.
  static constexpr double kMinSampleRate = 8000.0;
  static constexpr double kMaxSampleRate = 768000.0;

  // The host parameters under plugin.modMain, by name.
  static constexpr const char* kParamHostOversamplingMode = "host-oversampling-mode";
  static constexpr const char* kParamHostOffline = "host-offline";
  // Raised by idle() after a latency change, cleared when the binding has
  // told the host.
  static constexpr const char* kParamHostLatencyChange = "host-latency-change";
  static constexpr const char* kParamHostTrackName = "host-track-name";
  static constexpr const char* kParamBypass = "bypass-enable";
  static constexpr const char* kParamHostBpm = "host-bpm";
  static constexpr const char* kParamHostRec = "host-rec";
  static constexpr const char* kParamWindowSize = "main-window-size";

  static constexpr const char* kMsgNoApp =
      "@qlnstr_CAudioWrapper_init_NoApp No application object created.";
  static constexpr const char* kMsgPluginNameEmpty =
      "@qlnstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.";
  static constexpr const char* kMsgVendorNameEmpty =
      "@qlnstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.";
  static constexpr const char* kMsgInvalidIntChannelCount =
      "@qlnstr_CAudioWrapper_init_InvalidIntChannelCount Invalid 'plugin-intchannel-count' "
      "attribute value.";
  static constexpr const char* kMsgInvalidGroupCount =
      "@qlnstr_CAudioWrapper_init_InvalidGroupCount Invalid 'plugin-group-count' attribute value.";
  static constexpr const char* kMsgPluginCodeError =
      "@qlnstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in string "
      "'%1'.";
  static constexpr const char* kMsgInvalidVersion =
      "@qlnstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version specification in string "
      "'%1'.";
  static constexpr const char* kMsgInvalidOutProcessType =
      "@qlnstr_CAudioWrapper_init_InvalidOutProcessType Output process object "
      "'shared::audio.modOutput' is not of required 'CModOutput' type.";
  static constexpr const char* kMsgInvalidSampleRate =
      "@qlnstr_CAudioWrapper_setSampleRate_InvalidRate Sample rate %1 Hz is outside the supported "
      "range %2 to %3 Hz.";
  static constexpr const char* kLogInitTime = "CAudioWrapper init time: %.4f s @ %.4f s";

  enum class CSampleType { kFloat32, kFloat64 };
  // One host channel: its first sample, the sample type and the distance in
  // samples between consecutive frames (1 for a buffer per channel, the
  // channel count for interleaved buffers).
  struct CHostChannel {
    void* samples = nullptr;
    CSampleType type = CSampleType::kFloat32;
    std::int32_t stride = 1;
  };
  // A timed event: applied before the sample at `position` of the block; one
  // at or past the block's end applies at its last sample.
  struct CTimedEvent {
    std::uint32_t position = 0;
    std::uint32_t kind = 0;
    std::array<std::uint8_t, 16> payload{};
  };
  static constexpr std::uint32_t kEventKindHost = 0;
  static constexpr std::uint32_t kEventKindCustom = 1;

  struct CVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t micro = 0;
  };

  // Hears the master registry: a change of the current program that the
  // wrapper did not make goes to onProgramChange.
  class CProgramChangeListener : public CAudioParamRegistry::CUpdateListener {
   public:
    explicit CProgramChangeListener(CAudioWrapper& owner) : wrapper(owner) {}
    void onRegistryUpdate(CAudioParamRegistry& registry) override;

   private:
    CAudioWrapper& wrapper;
  };
  // Hands every change of a host parameter that the host did not make
  // (editor, presets, undo) to onHostParamValue.
  class CHostParamForwarder : public CAudioParamCollector::CNotificationListener {
   public:
    explicit CHostParamForwarder(CAudioWrapper& owner) : wrapper(owner) {}
    void onParamNotification(const CAudioParamNotification& notification) override;

   private:
    CAudioWrapper& wrapper;
  };
  // Re-applies the window size when its parameter changes.
  class CWinSizeParamListener : public CAudioParam::CLockedObserver {
   public:
    explicit CWinSizeParamListener(CAudioWrapper& owner) : wrapper(owner) {}
    void onChangeLocked(CAudioParam& param, const CAudioParamChange& change) override;

   private:
    CAudioWrapper& wrapper;
  };

  // `count` host samples, `stride` apart, into the engine's doubles; a NaN
  // or infinite sample enters as 0.0, so no filter or delay line ever holds
  // one. [audio thread]
  static void readHostSamples(const float* from, std::int32_t stride, double* to,
                              std::int32_t count) noexcept;
  static void readHostSamples(const double* from, std::int32_t stride, double* to,
                              std::int32_t count) noexcept;

  // Parsers of the project constants. [any thread]
  static CErrorPtr parsePluginCode(std::string_view text, std::uint32_t& code);
  static CErrorPtr parseVersion(std::string_view text, CVersion& version);
  // The offline oversampling level for `level` at `sampleRate`.
  static std::int32_t offlineLevel(std::int32_t level, double sampleRate);
  // Null for a rate from kMinSampleRate to kMaxSampleRate. [any thread]
  static CErrorPtr checkSampleRate(double rate);

  CAudioWrapper();
  virtual ~CAudioWrapper();
  CAudioWrapper(const CAudioWrapper&) = delete;
  CAudioWrapper& operator=(const CAudioWrapper&) = delete;

  // 1: the value of external parameter `index` changed in the engine (not
  // through the host).
  // [any thread, not the audio thread, the writer's]
  virtual void onHostParamValue(std::int32_t index, double normalized) = 0;
  // 2: builds the instance (see the steps in the source).
  virtual CErrorPtr init();
  // 3, 4: a host edit gesture on external parameter `index`.
  virtual void beginHostEdit(std::int32_t index) = 0;
  virtual void endHostEdit(std::int32_t index) = 0;
  // 5: asks the host for a window size.
  virtual void requestWindowSize(std::int32_t width, std::int32_t height) = 0;
  // 6: the current program changed other than through the host.
  virtual void onProgramChange(std::int32_t program);
  // 7: the latency changed: sets the latency-changed flag, clears the
  // latency-reported flag and has idle() raise `host-latency-change`.
  // [audio thread]: setting a parameter there could wait on its lock.
  virtual void onLatencyChanged();
  // 8, 9: an event of kind kEventKindHost / kEventKindCustom is due. [audio thread]
  virtual void onTimedEvent(const CTimedEvent& event);
  virtual void onTimedCustomEvent(const CTimedEvent& event);

  // The host's channel counts (1..internal channel count), applied by the
  // next prepare(). [host main thread]
  void setChannelCounts(std::int32_t inputs, std::int32_t outputs);
  // Prepares the audio path for the current rate and channel counts; a rate
  // outside the supported range is refused. [host main thread], never while
  // process runs.
  CErrorPtr prepare();
  // One host block. Until prepared, and while the set-up changed since,
  // the outputs are silent.
  void process(std::span<const CHostChannel> inputs, std::span<const CHostChannel> outputs,
               std::int32_t count) noexcept;
  // The host connected or disconnected the side-chain; its channels follow
  // the main inputs in process's `inputs`. Only for an instance whose
  // project declares one. [audio thread]
  void setSideChainConnected(bool connected) noexcept { sideChain.setConnected(connected); }
  bool hasSideChain() const { return sideChain.isDeclared(); }
  // Queues an event for the next process call; false when the queue is
  // full. [audio thread]
  bool queueEvent(const CTimedEvent& event) noexcept;
  // Publishes what the audio thread left for the host parameters and the
  // editor (a latency change, a side-chain connection).
  // [host main thread], from the binding's idle time.
  void idle();

  void setOffline(bool offline);
  void setHostBPM(double bpm);
  // A rate outside kMinSampleRate..kMaxSampleRate is refused and changes
  // nothing. [host main thread]
  CErrorPtr setSampleRate(double rate);
  void setTrackName(std::string_view name);
  // The state chunk: the current program ("aprs") or the Session Bank
  // ("abnk") as a compressed block, optionally after 16 zero bytes.
  CErrorPtr getState(COutputStream& stream, bool programForm, bool withPrefix);
  // Restores a chunk of getState's form. A chunk that does not read or does
  // not fit changes nothing and returns the error.
  CErrorPtr setState(const std::uint8_t* bytes, std::size_t length, bool programForm,
                     bool withPrefix);
  // `min-window-width` / `min-window-height` times the editor scale; 0
  // when missing or below 1.
  std::int32_t minWindowWidth() const;
  std::int32_t minWindowHeight() const;

  // ---- What init found ----
  const std::string& pluginName() const { return name; }
  const std::string& vendorName() const { return vendor; }
  std::uint32_t pluginCode() const { return code; }
  const CVersion& version() const { return versionNumbers; }
  bool hasTail() const { return tail; }
  double tailSeconds() const { return tailLength; }
  std::int32_t intChannelCount() const { return intChannels; }
  std::int32_t groupCount() const { return groups; }
  bool isSymmetricIO() const { return symmetricIO; }
  bool isVizAlwaysActive() const { return vizAlwaysActive; }
  // The project asks for the host's tempo: the binding passes it to
  // setHostBPM. [any thread], after init
  bool usesHostBpm() const { return useHostBpm; }
  std::int32_t inputCount() const { return inputs; }
  std::int32_t outputCount() const { return outputs; }
  CObject* pluginObject() const { return plugin; }
  CAudioEnv& audioEnv() const { return *env; }
  CAudioParamRegistry& masterRegistry() const { return *registry; }
  CAudioParamCollector& paramCollector() const { return *collector; }
  CAudioInterfaceBase& interfaceBase() const { return *base; }
  const std::vector<CAudioExtParam*>& extParams() const;
  // The index of an external parameter by its (group, element) key and
  // parameter; -1 when not listed.
  std::int32_t extParamIndex(const CAudioParam& param, std::int32_t group,
                             std::int32_t element) const;
  CAudioProcessGraph& graph() { return *audioGraph; }
  // The latency reported to the host, in samples. [any thread]
  std::int32_t latency() const;
  // [any thread]
  bool isLatencyChanged() const { return latencyChanged.load(std::memory_order_acquire); }
  void clearLatencyChanged() { latencyChanged.store(false, std::memory_order_release); }
  bool isLatencyReported() const { return latencyReported.load(std::memory_order_acquire); }
  void setLatencyReported(bool reported) {
    latencyReported.store(reported, std::memory_order_release);
  }
  // What setOffline sent last. [any thread]
  bool isOffline() const { return offlineNow.load(std::memory_order_acquire); }
  std::int32_t oversamplingMode() const { return oversamplingNow.load(std::memory_order_acquire); }
  // Program changes reach onProgramChange only while this is on.
  void setProgramChangeForwarding(bool on) { forwardPrograms = on; }
  // The host parameter at `plugin.modMain.<name>`; null before init.
  CAudioParam* hostParam(std::string_view paramName) const;

 protected:
  // Sets a host parameter to `value` at group 0, element 0.
  void setHostParam(CAudioParam* param, double value);

 private:
  struct CEngineChannel {
    std::vector<double> samples;
  };

  CErrorPtr createPlugin();
  CErrorPtr readProject();
  CErrorPtr findObjects();
  CErrorPtr findHostParams();
  CErrorPtr createProcesses();
  void readScale();
  void buildExtIndex();
  CErrorPtr startOnFirstProgram();
  void attachListeners();

  void dispatchEvents(std::size_t& next, std::int32_t position, std::int32_t& length) noexcept;
  void takeEditorChanges(bool first, std::int32_t length) noexcept;
  void readInputs(std::span<const CHostChannel> hostInputs, std::int32_t offset,
                  std::int32_t count) noexcept;
  // Without `processed`, silence.
  void writeOutputs(std::span<const CHostChannel> hostOutputs, std::int32_t offset,
                    std::int32_t count, bool processed) noexcept;
  void pinEventsToBlock(std::int32_t count) noexcept;
  void sortEvents() noexcept;
  // Tells the interface base the channel configuration and the editor its
  // input labels.
  void publishChannels(bool sideChainConnected);

  std::unique_ptr<CInstanceRoot> root;
  CObject* plugin = nullptr;
  CObject* project = nullptr;
  std::string name;
  std::string vendor;
  std::uint32_t code = 0;
  CVersion versionNumbers;
  std::int32_t intChannels = kDefaultChannels;
  std::int32_t groups = 1;
  bool tail = false;
  double tailLength = 0.0;
  CAudioEnv* env = nullptr;
  CAudioParamCollector* collector = nullptr;
  CAudioVizCollector* viz = nullptr;
  CAudioInterfaceBase* base = nullptr;
  CAudioExtParamList* extList = nullptr;
  CAudioCCTable* ccTable = nullptr;
  CAudioParamRegistry* registry = nullptr;
  CAudioParam* hostOversamplingMode = nullptr;
  CAudioParam* hostOffline = nullptr;
  CAudioParam* hostLatencyChange = nullptr;
  CAudioParam* hostTrackName = nullptr;
  CAudioParam* bypass = nullptr;
  CAudioParam* hostBpm = nullptr;
  CAudioParam* hostRec = nullptr;
  CAudioParam* windowSize = nullptr;
  std::int32_t autoOversamplingRtMode = 0;
  bool vizAlwaysActive = false;
  bool symmetricIO = true;
  bool useHostBpm = false;
  bool useHostRecording = false;
  bool useWindowResizing = false;
  bool useSidechain = false;
  bool force2ch = false;
  double storedBpm = -1.0;
  double editorScale = 1.0;
  // Written by whichever thread the binding calls setOffline on.
  std::atomic<bool> offlineNow{false};
  std::atomic<std::int32_t> oversamplingNow{0};
  std::atomic<bool> latencyChanged{false};
  std::atomic<bool> latencyReported{false};
  std::atomic<bool> latencyParamPending{false};
  // Registry updates arrive on whichever thread changed the registry (the
  // editor's, the host's state calls).
  std::atomic<bool> forwardPrograms{true};
  std::atomic<bool> changingProgram{false};
  std::atomic<std::int32_t> lastProgram{0};
  std::vector<std::pair<std::uint32_t, std::int32_t>> extIndex;

  CAudioSideChain sideChain;
  CProgramChangeListener programListener{*this};
  CHostParamForwarder hostForwarder{*this};
  CWinSizeParamListener windowSizeListener{*this};
  bool listening = false;

  // ---- Audio path ----
  std::unique_ptr<CAudioProcessGraph> audioGraph;
  std::int32_t inputs = kDefaultChannels;
  std::int32_t outputs = kDefaultChannels;
  bool prepared = false;
  std::vector<CEngineChannel> engineIn;
  std::vector<CEngineChannel> engineOut;
  std::vector<const double*> inPointers;
  std::vector<double*> outPointers;
  std::array<CTimedEvent, kEventCapacity> events{};
  std::size_t eventCount = 0;
};

}  // namespace qln

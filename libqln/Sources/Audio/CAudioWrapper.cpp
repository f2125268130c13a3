/*
 * Bridges a host's plug-in interface to the audio engine. init builds the instance tree, reads the
 * project settings, finds the shared objects and host parameters, builds the process graph,
 * applies the first session program and attaches listeners before prepare allocates the
 * per-channel buffers. process splits each host block into sub-blocks bounded by kMaxSubBlock and
 * by queued event positions, converts host samples to doubles with non-finite values silenced,
 * runs the graph and writes the results back. Offline mode, BPM, track name and latency reach the
 * engine through parameters under the "plugin.modMain." prefix; a configuration change, or
 * setChannelCounts, silences output until prepare runs again.
 */
#include "Audio/CAudioWrapper.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CProjectKeys.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CClock.h"
#include "Core/CDebugLog.h"
#include "Core/CDenormalGuard.h"
#include "Core/CInstanceRoot.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CObject.h"
#include "Core/COutputStream.h"
#include "Core/CSafeRound.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CAudioInterfaceBase.h"

namespace qln {

namespace {

// Object paths the wrapper looks up by name.
constexpr const char* kSharedAudio = "shared::audio";
constexpr const char* kAttrPluginTag = "plugin-tag";
constexpr const char* kPluginName = "plugin";
constexpr const char* kMainDefinition = "shared::audio.modMain";
constexpr const char* kOutputDefinition = "shared::audio.modOutput";
constexpr const char* kMainPath = "plugin.modMain";
constexpr const char* kOutputPath = "plugin.modOutput";
constexpr const char* kHostParamPrefix = "plugin.modMain.";

// Settings of the application data stores.
constexpr const char* kStoreGroup = "group";
constexpr const char* kStoreLocal = "local";
constexpr const char* kStoreGlobal = "global";
constexpr const char* kSettingOversamplingLevel = "oversampling-level";
constexpr const char* kSettingForceAutoOversampling = "force-auto-oversampling";
constexpr const char* kSettingForce2ch = "force-2ch";
constexpr const char* kSettingUiScale = "ui-scale";
constexpr std::int32_t kDefaultOversamplingLevel = 1;

constexpr char kVersionSeparator = '.';
constexpr std::size_t kPluginCodeLength = 4;
constexpr int kBitsPerChar = 8;
constexpr std::size_t kMinVersionParts = 2;
constexpr std::size_t kMaxVersionParts = 3;
// The external parameter index key: the element above the group.
constexpr int kExtKeyElementShift = 8;

// The element sits above the group's eight bits; group 2, element 3 gives 0x302. Keys stay
// distinct only while the group is below 256.
std::uint32_t extKey(std::int32_t group, std::int32_t element) {
  return (static_cast<std::uint32_t>(element) << kExtKeyElementShift) |
         static_cast<std::uint32_t>(group);
}

// Only the exact texts "true" and "1" count as true; "yes", "TRUE" or an empty string are false.
bool parseBool(std::string_view text) {
  return text == "true" || text == "1";
}

// A setting of an application data store, or `fallback`.
std::string setting(std::string_view store, std::string_view key, std::string_view fallback) {
  CApplication* application = CApplication::instance();
  // With no application, or no store of that name, the fallback is returned as if the key were
  // unset.
  CAppData* data = application ? application->appData(store) : nullptr;
  if (!data) return std::string(fallback);
  const std::optional<std::string> value = data->value(key);
  return value ? *value : std::string(fallback);
}

// A NaN or an infinity from upstream would stay in every filter state and
// delay line it reaches, so it enters the engine as silence, without a
// branch: masking the bits of a float (all exponent bits set means not
// finite), comparing the magnitude of a double.
constexpr std::uint32_t kFloatExponentBits = 0x7F800000u;

inline double finiteOrSilence(float sample) noexcept {
  const auto bits = std::bit_cast<std::uint32_t>(sample);
  // A finite sample gives 0 - 1, a mask of all ones that keeps every bit; an infinity or NaN gives
  // 0 - 0, a mask of zero that turns the sample into +0.0.
  const std::uint32_t keep =
      0u - static_cast<std::uint32_t>((bits & kFloatExponentBits) != kFloatExponentBits);
  return static_cast<double>(std::bit_cast<float>(bits & keep));
}

// A compare of magnitudes, false for NaN: unlike 64-bit integer compares it
// has a vector form on every x86-64 processor.
inline double finiteOrSilence(double sample) noexcept {
  // The magnitude test is false for NaN as well as for infinities, so both become 0.0.
  return std::fabs(sample) <= std::numeric_limits<double>::max() ? sample : 0.0;
}

// Samples converted per step of the contiguous loops: a fixed count the
// compiler turns into vector instructions at every optimisation level.
constexpr std::int32_t kConversionLanes = 8;

// Runs full groups of kConversionLanes, then a scalar tail; for example, a count of 21 runs two
// groups (16 samples) and 5 single steps.
template <class Sample>
void readContiguous(const Sample* __restrict from, double* __restrict to,
                    std::int32_t count) noexcept {
  std::int32_t index = 0;
  for (; index + kConversionLanes <= count; index += kConversionLanes) {
    for (std::int32_t lane = 0; lane < kConversionLanes; ++lane) {
      to[index + lane] = finiteOrSilence(from[index + lane]);
    }
  }
  for (; index < count; ++index) to[index] = finiteOrSilence(from[index]);
}

// The same lane split as readContiguous, applied in place to doubles that are already converted.
void silenceNonFinite(double* samples, std::int32_t count) noexcept {
  std::int32_t index = 0;
  for (; index + kConversionLanes <= count; index += kConversionLanes) {
    for (std::int32_t lane = 0; lane < kConversionLanes; ++lane) {
      samples[index + lane] = finiteOrSilence(samples[index + lane]);
    }
  }
  for (; index < count; ++index) samples[index] = finiteOrSilence(samples[index]);
}

// Interleaved samples cannot be loaded as vectors: a plain copy first, then
// the check over the contiguous doubles.
template <class Sample>
void readStrided(const Sample* __restrict from, std::int32_t stride, double* __restrict to,
                 std::int32_t count) noexcept {
  // Each sample is read `stride` elements apart and widened without the finiteness check, which
  // the following pass adds.
  for (std::int32_t index = 0; index < count; ++index) {
    to[index] = static_cast<double>(from[static_cast<std::ptrdiff_t>(index) * stride]);
  }
  silenceNonFinite(to, count);
}

template <class Sample>
void readChannel(const Sample* from, std::int32_t stride, double* to, std::int32_t count) noexcept {
  // A stride of 1 means a planar channel, which takes the vector-friendly path.
  if (stride == 1) {
    readContiguous(from, to, count);
  } else {
    readStrided(from, stride, to, count);
  }
}

template <class Sample>
void writeChannel(const double* from, Sample* to, std::int32_t stride,
                  std::int32_t count) noexcept {
  // Doubles are narrowed by a plain cast when the host wants floats; no clipping is applied.
  for (std::int32_t index = 0; index < count; ++index) {
    to[static_cast<std::ptrdiff_t>(index) * stride] = static_cast<Sample>(from[index]);
  }
}

}  // namespace

// ---- Listeners ----

void CAudioWrapper::CProgramChangeListener::onRegistryUpdate(CAudioParamRegistry& changed) {
  // The registry reports updates of any kind; the exchange makes only a new program number go
  // further.
  const std::int32_t program = changed.getProgram();
  if (wrapper.lastProgram.exchange(program) == program) return;
  // Program changes made by setState (changingProgram) or while forwarding is off are recorded in
  // lastProgram but not passed on.
  if (!wrapper.changingProgram.load() && wrapper.forwardPrograms.load()) {
    wrapper.onProgramChange(program);
  }
}

void CAudioWrapper::CHostParamForwarder::onParamNotification(
    const CAudioParamNotification& notification) {
  // A change that one of the wrapper's own external parameters caused is dropped whole, so a value
  // the host just set is not sent back to it.
  const std::vector<CAudioExtParam*>& listed = wrapper.extList->params();
  for (std::size_t index = 0; index < listed.size(); ++index) {
    const CAudioExtParam& ext = *listed[index];
    if (notification.source == &ext) return;
  }
  for (std::size_t index = 0; index < listed.size(); ++index) {
    const CAudioExtParam& ext = *listed[index];
    // An external parameter is covered when it shares the parameter and group and its element lies
    // in the notified range; firstElement 2 with a count of 3 covers elements 2, 3 and 4.
    const bool covered = ext.param() == notification.param && ext.group() == notification.group &&
                         ext.element() >= notification.firstElement &&
                         ext.element() < notification.firstElement + notification.elementCount;
    if (covered) {
      // The index into the external list is the host's parameter index.
      wrapper.onHostParamValue(static_cast<std::int32_t>(index), ext.currentNormalized());
    }
  }
}

void CAudioWrapper::CWinSizeParamListener::onChangeLocked(CAudioParam& param,
                                                          const CAudioParamChange&) {
  // Element 0 carries the width in value 0 and the height in value 1, both rounded to integers.
  wrapper.requestWindowSize(CSafeRound::toInt<std::int32_t>(param.value(0, 0)),
                            CSafeRound::toInt<std::int32_t>(param.value(0, 1)));
}

// ---- Host samples ----

void CAudioWrapper::readHostSamples(const float* from, std::int32_t stride, double* to,
                                    std::int32_t count) noexcept {
  readChannel(from, stride, to, count);
}

void CAudioWrapper::readHostSamples(const double* from, std::int32_t stride, double* to,
                                    std::int32_t count) noexcept {
  readChannel(from, stride, to, count);
}

// ---- Parsers ----

CErrorPtr CAudioWrapper::parsePluginCode(std::string_view text, std::uint32_t& parsed) {
  // The code must be exactly four characters; each adds a byte below the earlier ones, so "ABCD"
  // packs to 0x41424344.
  if (text.size() != kPluginCodeLength) return QLN_ERROR(kMsgPluginCodeError, text);
  std::uint32_t value = 0;
  for (const char character : text) {
    value = (value << kBitsPerChar) | static_cast<std::uint8_t>(character);
  }
  parsed = value;
  return nullptr;
}

CErrorPtr CAudioWrapper::parseVersion(std::string_view text, CVersion& parsed) {
  std::vector<std::int32_t> parts;
  std::string_view rest = text;
  while (true) {
    // Without a separator left, the piece runs to the end of the text.
    const std::size_t end = std::min(rest.find(kVersionSeparator), rest.size());
    const std::string_view piece = rest.substr(0, end);
    const bool digits = !piece.empty() && std::all_of(piece.begin(), piece.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    // An empty or non-digit piece, or a fourth piece, fails the whole text; "1..2" and "1.2." both
    // fail on an empty piece.
    if (!digits || parts.size() == kMaxVersionParts) return QLN_ERROR(kMsgInvalidVersion, text);
    std::int32_t number = 0;
    const auto [last, failure] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
    // from_chars also fails on numbers beyond int32's range, which the digit check alone would let
    // through.
    if (failure != std::errc() || last != piece.data() + piece.size()) {
      return QLN_ERROR(kMsgInvalidVersion, text);
    }
    parts.push_back(number);
    if (end == rest.size()) break;
    rest.remove_prefix(end + 1);
  }
  // "1" alone fails; "1.2" gives 1.2.0 and "1.2.3" gives 1.2.3.
  if (parts.size() < kMinVersionParts) return QLN_ERROR(kMsgInvalidVersion, text);
  parsed.major = parts[0];
  parsed.minor = parts[1];
  parsed.micro = parts.size() == kMaxVersionParts ? parts[2] : 0;
  return nullptr;
}

std::int32_t CAudioWrapper::offlineLevel(std::int32_t level, double sampleRate) {
  // Widened, so that a level at either end of the int32 range can still step.
  std::int64_t adjusted = level;
  // Below kLowRateLimit the level rises by one, and at or above kHighRateLimit it drops by one,
  // then it is clamped to 0 through kMaxOversamplingLevel; level 0 at a high rate stays 0.
  if (sampleRate < kLowRateLimit) {
    ++adjusted;
  } else if (sampleRate >= kHighRateLimit) {
    --adjusted;
  }
  return static_cast<std::int32_t>(
      std::clamp(adjusted, std::int64_t{0}, std::int64_t{kMaxOversamplingLevel}));
}

CErrorPtr CAudioWrapper::checkSampleRate(double rate) {
  // The negated range test rejects NaN too, which would pass a pair of direct failure comparisons.
  if (!(rate >= kMinSampleRate && rate <= kMaxSampleRate)) {
    return QLN_ERROR(kMsgInvalidSampleRate, rate, kMinSampleRate, kMaxSampleRate);
  }
  return nullptr;
}

// ---- Life cycle ----

CAudioWrapper::CAudioWrapper() = default;

CAudioWrapper::~CAudioWrapper() {
  // Listeners are removed only if attachListeners ran, since init can fail before that point.
  if (listening) {
    collector->removeListener(hostForwarder);
    registry->removeListener(programListener);
    if (useWindowResizing && windowSize) windowSize->removeLockedObserver(windowSizeListener);
  }
  // The graph is destroyed only after the listeners are detached.
  audioGraph.reset();
}

CErrorPtr CAudioWrapper::init() {
  const std::uint64_t started = CClock::counter();
  CApplication* application = CApplication::instance();
  if (!application) return QLN_ERROR(kMsgNoApp);
  // Each step below depends on objects found or created by the steps before it; the first failure
  // ends init and is returned.
  QLN_TRY(application->initRootObject(root, ""));
  QLN_TRY(createPlugin());
  QLN_TRY(readProject());
  QLN_TRY(findObjects());
  QLN_TRY(findHostParams());
  QLN_TRY(createProcesses());
  readScale();
  buildExtIndex();
  force2ch = parseBool(setting(kStoreGlobal, kSettingForce2ch, "false"));
  // The first program is applied before the listeners are attached, so its activation reaches
  // neither the program listener nor the host forwarder.
  QLN_TRY(startOnFirstProgram());
  attachListeners();
  // Publishes the real-time oversampling mode, and the offline flag if it differs from the stored
  // one, before prepare.
  setOffline(false);
  QLN_TRY(prepare());
  CDebugLog::instance().write(kLogInitTime, CClock::seconds(started, CClock::counter()),
                              CClock::secondsSinceStart());
  return nullptr;
}

CErrorPtr CAudioWrapper::createPlugin() {
  CObject* audio = nullptr;
  // The shared audio object's plugin-tag attribute names the template the "plugin" child is
  // created from.
  QLN_TRY(root->findObjectChecked(kSharedAudio, &CObject::isA<CObject>, audio));
  CObject* created = nullptr;
  QLN_TRY(root->createChild(CObject::CTemplateRequest{audio->getAttr(kAttrPluginTag), kPluginName},
                            created));
  // The plugin is looked up by path after creation rather than taken from `created`.
  QLN_TRY(root->findObjectChecked(kPluginName, &CObject::isA<CObject>, plugin));
  QLN_TRY(root->findObjectChecked(CProjectKeys::kPath, &CObject::isA<CObject>, project));
  return nullptr;
}

CErrorPtr CAudioWrapper::readProject() {
  name = project->getAttr(CProjectKeys::kAttrAppName);
  vendor = project->getAttr(CProjectKeys::kAttrAppVendor);
  if (name.empty()) return QLN_ERROR(kMsgPluginNameEmpty);
  if (vendor.empty()) return QLN_ERROR(kMsgVendorNameEmpty);
  intChannels = project->getAttrInt(CProjectKeys::kAttrIntChannelCount);
  // The internal channel count must lie in 1 through kMaxIntChannels and the group count in 1
  // through kMaxGroups; anything else, including a missing attribute, fails init.
  if (intChannels < 1 || intChannels > kMaxIntChannels)
    return QLN_ERROR(kMsgInvalidIntChannelCount);
  groups = project->getAttrInt(CProjectKeys::kAttrGroupCount);
  if (groups < 1 || groups > kMaxGroups) return QLN_ERROR(kMsgInvalidGroupCount);
  QLN_TRY(parsePluginCode(project->getAttr(CProjectKeys::kAttrPluginCode), code));
  QLN_TRY(parseVersion(project->getAttr(CProjectKeys::kAttrAppVersion), versionNumbers));
  const std::string tailText = project->getAttr(CProjectKeys::kAttrTail);
  // A non-empty tail attribute enables the tail; strtod reads a leading number ("2.5s" gives 2.5),
  // and text with no number falls back to kDefaultTail.
  tail = !tailText.empty();
  tailLength = 0.0;
  if (tail) {
    char* end = nullptr;
    const double read = std::strtod(tailText.c_str(), &end);
    tailLength = end != tailText.c_str() ? read : kDefaultTail;
  }
  autoOversamplingRtMode = project->getAttrInt(CProjectKeys::kAttrAutoOversamplingRtMode);
  vizAlwaysActive = project->getAttrBool(CProjectKeys::kAttrVizAlwaysActive);
  symmetricIO = project->getAttrBool(CProjectKeys::kAttrSymmetricIO);
  useHostBpm = project->getAttrBool(CProjectKeys::kAttrUseHostBpm);
  useHostRecording = project->getAttrBool(CProjectKeys::kAttrUseHostRecording);
  useWindowResizing = project->getAttrBool(CProjectKeys::kAttrUseWindowResizing);
  useSidechain = project->getAttrBool(CProjectKeys::kAttrUseSidechain);
  return nullptr;
}

CErrorPtr CAudioWrapper::findObjects() {
  // Every object here is required; the first one missing fails init.
  QLN_TRY(plugin->findObjectChecked("plugin.audio-env", env));
  QLN_TRY(plugin->findObjectChecked("plugin.param-collector", collector));
  QLN_TRY(plugin->findObjectChecked("plugin.viz-collector", viz));
  QLN_TRY(plugin->findObjectChecked("plugin.interface-base", base));
  QLN_TRY(plugin->findObjectChecked("plugin.ext-param-list", extList));
  QLN_TRY(plugin->findObjectChecked("plugin.cctable", ccTable));
  QLN_TRY(plugin->findObjectChecked("plugin.param-registry", registry));
  return nullptr;
}

CErrorPtr CAudioWrapper::findHostParams() {
  // These host parameters must exist; BPM, recording and side-chain are looked up only when the
  // project enables them.
  const std::pair<const char*, CAudioParam**> required[] = {
      {kParamHostOversamplingMode, &hostOversamplingMode},
      {kParamHostOffline, &hostOffline},
      {kParamHostLatencyChange, &hostLatencyChange},
      {kParamHostTrackName, &hostTrackName},
      {kParamBypass, &bypass},
      {kParamWindowSize, &windowSize}};
  for (const auto& [paramName, handle] : required) {
    QLN_TRY(collector->findParam(std::string(kHostParamPrefix) + paramName, {}, *handle));
  }
  if (useHostBpm) {
    // -1 makes the first setHostBPM with any other value reach the parameter.
    storedBpm = -1.0;
    QLN_TRY(collector->findParam(std::string(kHostParamPrefix) + kParamHostBpm, {}, hostBpm));
  }
  if (useHostRecording) {
    QLN_TRY(collector->findParam(std::string(kHostParamPrefix) + kParamHostRec, {}, hostRec));
  }
  if (useSidechain) QLN_TRY(sideChain.init(*collector, kHostParamPrefix));
  return nullptr;
}

CErrorPtr CAudioWrapper::createProcesses() {
  audioGraph = std::make_unique<CAudioProcessGraph>(
      *collector, std::vector<CAudioParamCollector::CRemap>{{kPluginName, "audio"}});
  QLN_TRY(audioGraph->init(*root->findObject(kMainDefinition), kMainPath));
  QLN_TRY(audioGraph->initOutput(*root->findObject(kOutputDefinition), kOutputPath));
  // The output process must be a CModOutput, or init fails even though the graph was built.
  if (!dynamic_cast<CModOutput*>(audioGraph->outputProcess())) {
    return QLN_ERROR(kMsgInvalidOutProcessType);
  }
  return nullptr;
}

void CAudioWrapper::readScale() {
  char* end = nullptr;
  const std::string text = setting(kStoreGroup, kSettingUiScale, "1");
  // An unparsable, zero, negative or non-finite scale falls back to 1.
  const double read = std::strtod(text.c_str(), &end);
  editorScale = end != text.c_str() && read > 0.0 && std::isfinite(read) ? read : 1.0;
  // The window-size listener is called once by hand so the host gets an initial size request at
  // the scale just read.
  if (useWindowResizing) windowSizeListener.onChangeLocked(*windowSize, {});
}

void CAudioWrapper::buildExtIndex() {
  // Entries pair each external parameter's group and element key with its position in the external
  // list.
  extIndex.clear();
  const std::vector<CAudioExtParam*>& listed = extList->params();
  for (std::size_t index = 0; index < listed.size(); ++index) {
    extIndex.emplace_back(extKey(listed[index]->group(), listed[index]->element()),
                          static_cast<std::int32_t>(index));
  }
}

// The definitions' defaults would pair the first triode model with another
// model's constants; program 0 of the Session Bank is what a new instance
// shows, so it is applied, and the history starts empty.
CErrorPtr CAudioWrapper::startOnFirstProgram() {
  // The bank's copy: asking the registry for its current program would
  // first refresh it from the parameters, still at their defaults.
  const CAudioPresetBank bank = registry->sessionBank();
  // An empty Session Bank leaves the parameters at their defaults.
  if (bank.presets().empty()) return nullptr;
  CWriteSeqBuffer record;
  // The preset is written into a memory record and read back, since activatePreset takes a reader.
  QLN_TRY(bank.presets().front().write(record));
  std::vector<std::uint8_t> bytes;
  record.copyTo(bytes);
  CMemoryReaderStatic reader(bytes.data(), bytes.size());
  QLN_TRY(registry->activatePreset(reader, true, -1));
  // Undo history is cleared so the program just applied cannot be undone back to the definition
  // defaults.
  base->paramUndo().clear();
  // lastProgram is seeded so the program listener does not treat this program as a change later.
  lastProgram = registry->getProgram();
  return nullptr;
}

void CAudioWrapper::attachListeners() {
  registry->addListener(programListener);
  collector->addListener(hostForwarder);
  // The window-size observer is attached only when the project uses window resizing, matching the
  // check in the destructor.
  if (useWindowResizing) windowSize->addLockedObserver(windowSizeListener);
  // Set last so the destructor detaches only what was attached.
  listening = true;
}

// ---- Host parameters ----

CAudioParam* CAudioWrapper::hostParam(std::string_view paramName) const {
  // Null when the collector is not yet found or the parameter does not exist.
  return collector
             ? collector->existingParam(std::string(kHostParamPrefix) + std::string(paramName))
             : nullptr;
}

void CAudioWrapper::setHostParam(CAudioParam* param, double value) {
  // A missing optional parameter makes this a no-op; a failed set is reported, not returned.
  if (!param) return;
  if (CErrorPtr error = param->setValue(0, 0, value, nullptr)) error.report();
}

const std::vector<CAudioExtParam*>& CAudioWrapper::extParams() const {
  return extList->params();
}

std::int32_t CAudioWrapper::extParamIndex(const CAudioParam& param, std::int32_t group,
                                          std::int32_t element) const {
  const std::uint32_t key = extKey(group, element);
  for (const auto& [entryKey, index] : extIndex) {
    if (entryKey == key && extList->params()[static_cast<std::size_t>(index)]->param() == &param) {
      return index;
    }
  }
  return -1;
}

// Does nothing here; the program listener calls it for forwarded program changes.
void CAudioWrapper::onProgramChange(std::int32_t) {}

void CAudioWrapper::onLatencyChanged() {
  // Only atomics are stored, so the audio thread can call this; the host parameter itself is
  // written later by idle.
  latencyChanged.store(true, std::memory_order_release);
  latencyReported.store(false, std::memory_order_release);
  latencyParamPending.store(true, std::memory_order_release);
}

void CAudioWrapper::idle() {
  // The exchange makes each pending latency change write the host parameter exactly once.
  if (latencyParamPending.exchange(false, std::memory_order_acq_rel)) {
    setHostParam(hostLatencyChange, 1.0);
  }
  bool connected = false;
  // publishChannels runs only when the side-chain reports a change in its connection.
  if (sideChain.takeChange(connected)) publishChannels(connected);
}

void CAudioWrapper::publishChannels(bool sideChainConnected) {
  // A connected side-chain adds its channels to the input count the interface reports.
  const std::int32_t fed = sideChainConnected ? CAudioSideChain::kChannels : 0;
  base->setChannelFacts({intChannels, groups, inputs + fed, outputs});
  if (CErrorPtr error = base->notifyChannelFacts()) error.report();
  if (CErrorPtr error =
          base->sendChannelLabels(CAudioSideChain::inputLabels(inputs, sideChainConnected))) {
    error.report();
  }
}

void CAudioWrapper::onTimedEvent(const CTimedEvent&) {}

void CAudioWrapper::onTimedCustomEvent(const CTimedEvent&) {}

void CAudioWrapper::setOffline(bool offline) {
  if (offline != offlineNow) {
    offlineNow = offline;
    setHostParam(hostOffline, offline ? 1.0 : 0.0);
  }
  // In real time the mode is the project's rt mode minus one.
  std::int32_t mode = autoOversamplingRtMode - 1;
  if (offline) {
    const std::string levelText =
        setting(kStoreGroup, kSettingOversamplingLevel, std::to_string(kDefaultOversamplingLevel));
    char* end = nullptr;
    // strtol saturates at long's range; the level saturates at int32's.
    const long read = std::strtol(levelText.c_str(), &end, 10);
    const std::int32_t level = end != levelText.c_str()
                                   ? static_cast<std::int32_t>(std::clamp<long>(
                                         read, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max()))
                                   : kDefaultOversamplingLevel;
    // For example, level 3 below kLowRateLimit becomes 4 (if within kMaxOversamplingLevel); with
    // force-auto-oversampling set, the mode is then -4.
    const std::int32_t adjusted = offlineLevel(level, env->sampleRate());
    const bool forced = parseBool(setting(kStoreLocal, kSettingForceAutoOversampling, "0"));
    mode = forced ? -adjusted : adjusted;
  }
  // The host parameter is written only when the mode changes.
  if (mode != oversamplingNow) {
    oversamplingNow = mode;
    setHostParam(hostOversamplingMode, mode);
  }
}

void CAudioWrapper::setHostBPM(double bpm) {
  // Ignored unless the project uses host BPM, and repeated values are not sent again.
  if (!useHostBpm || bpm == storedBpm) return;
  storedBpm = bpm;
  setHostParam(hostBpm, bpm);
}

CErrorPtr CAudioWrapper::setSampleRate(double rate) {
  QLN_TRY(checkSampleRate(rate));
  if (rate == env->sampleRate()) return nullptr;
  {
    const CAudioEnvLock hold(*env);
    env->setSampleRate(rate);
    env->setConfigChanged(true);
  }
  base->setSampleRate(rate);
  if (CErrorPtr error = base->notifySampleRate()) error.report();
  return nullptr;
}

void CAudioWrapper::setTrackName(std::string_view trackName) {
  // No-op without the parameter or when the name is unchanged, so repeated host calls do not
  // trigger parameter changes.
  if (!hostTrackName || hostTrackName->stringValue(0, 0) == trackName) return;
  if (CErrorPtr error = hostTrackName->setString(0, 0, trackName, nullptr)) error.report();
}

std::int32_t CAudioWrapper::minWindowWidth() const {
  const double width = project ? project->getAttrDouble(CProjectKeys::kAttrMinWindowWidth) : 0.0;
  // A width below 1, or no project, means no minimum (0); otherwise it is scaled and rounded, so
  // 800 at scale 1.5 gives 1200.
  return width < 1.0 ? 0 : CSafeRound::toInt<std::int32_t>(width * editorScale);
}

std::int32_t CAudioWrapper::minWindowHeight() const {
  const double height = project ? project->getAttrDouble(CProjectKeys::kAttrMinWindowHeight) : 0.0;
  return height < 1.0 ? 0 : CSafeRound::toInt<std::int32_t>(height * editorScale);
}

// 0 before the environment is found.
std::int32_t CAudioWrapper::latency() const {
  return env ? env->latency() : 0;
}

// ---- State ----

CErrorPtr CAudioWrapper::getState(COutputStream& stream, bool programForm, bool withPrefix) {
  CWriteSeqBuffer record(kStateInitialCapacity);
  if (programForm) {
    // Program form captures the current preset, otherwise the whole bank.
    QLN_TRY(registry->acquirePreset(false, -1, -1, record));
  } else {
    QLN_TRY(registry->acquireBank(false, record));
  }
  if (withPrefix) {
    // With a prefix, kStatePrefixBytes zero bytes precede the compressed record; setState skips
    // the same count.
    const std::array<std::uint8_t, kStatePrefixBytes> zeros{};
    QLN_TRY(stream.write(zeros.data(), zeros.size()));
  }
  // The block id tells a program record from a bank record; setState must use the same form to
  // read it back.
  QLN_TRY(record.writeCompressedTo(
      stream, programForm ? CAudioPreset::kBlockId : CAudioPresetBank::kBlockId));
  return nullptr;
}

CErrorPtr CAudioWrapper::setState(const std::uint8_t* bytes, std::size_t length, bool programForm,
                                  bool withPrefix) {
  if (withPrefix) {
    // A chunk no longer than the prefix is ignored without error and changes nothing.
    if (length <= kStatePrefixBytes) return nullptr;
    bytes += kStatePrefixBytes;
    length -= kStatePrefixBytes;
  }
  CMemoryReaderStatic chunk(bytes, length);
  std::vector<std::uint8_t> record;
  QLN_TRY(chunk.readCompressedData(
      record, programForm ? CAudioPreset::kBlockId : CAudioPresetBank::kBlockId));
  CMemoryReaderStatic reader(record.data(), record.size());
  // changingProgram keeps the program listener from forwarding the change this activation causes.
  changingProgram = true;
  CErrorPtr error = programForm ? registry->activatePreset(reader, true, -1)
                                : registry->activateBank(reader, true);
  // The flag is cleared before the result is checked, so a failed activation cannot leave
  // forwarding blocked.
  changingProgram = false;
  QLN_TRY(std::move(error));
  return nullptr;
}

// ---- Audio ----

void CAudioWrapper::setChannelCounts(std::int32_t inputCount, std::int32_t outputCount) {
  // Both counts are clamped to 1 through intChannels; clearing `prepared` silences process until
  // prepare runs.
  inputs = std::clamp(inputCount, 1, intChannels);
  outputs = std::clamp(outputCount, 1, intChannels);
  prepared = false;
}

CErrorPtr CAudioWrapper::prepare() {
  prepared = false;
  // Enough buffers for the inputs plus the side-chain's reserved channels, or the outputs if more;
  // inputs 2, reserved 2 and outputs 2 give 4.
  const std::int32_t channels = std::max(inputs + sideChain.reservedChannels(), outputs);
  engineIn.assign(static_cast<std::size_t>(channels), CEngineChannel());
  engineOut.assign(static_cast<std::size_t>(channels), CEngineChannel());
  inPointers.assign(static_cast<std::size_t>(channels), nullptr);
  outPointers.assign(static_cast<std::size_t>(channels), nullptr);
  // Each buffer holds kMaxSubBlock doubles, and the pointer arrays are taken only after all
  // buffers are sized; they stay valid until the next prepare reassigns them.
  for (std::size_t channel = 0; channel < static_cast<std::size_t>(channels); ++channel) {
    engineIn[channel].samples.assign(kMaxSubBlock, 0.0);
    engineOut[channel].samples.assign(kMaxSubBlock, 0.0);
    inPointers[channel] = engineIn[channel].samples.data();
    outPointers[channel] = engineOut[channel].samples.data();
  }
  double rate = 0.0;
  {
    const CAudioEnvLock hold(*env);
    rate = env->sampleRate();
    // The config-changed flag is cleared under the same lock that setSampleRate sets it under, so
    // process stops silencing after this prepare.
    env->setConfigChanged(false);
  }
  QLN_TRY(checkSampleRate(rate));
  QLN_TRY(audioGraph->prepare(rate, kMaxSubBlock, channels));
  env->setLatency(audioGraph->latency());
  const std::int32_t fed = sideChain.isConnected() ? CAudioSideChain::kChannels : 0;
  base->setChannelFacts({intChannels, groups, inputs + fed, outputs});
  base->setSampleRate(rate);
  // Set only after every step succeeds; a failure leaves process silent.
  prepared = true;
  return nullptr;
}

bool CAudioWrapper::queueEvent(const CTimedEvent& event) noexcept {
  // Fixed capacity with no allocation: a full queue rejects the event and returns false.
  if (eventCount == events.size()) return false;
  events[eventCount++] = event;
  return true;
}

// An event at or past the block's end applies at its last sample, so that a
// host's late event is late by a little rather than lost.
void CAudioWrapper::pinEventsToBlock(std::int32_t count) noexcept {
  // A zero-sample block pins every event to 0; with 512 samples, an event at 600 moves to 511.
  const auto last = static_cast<std::uint32_t>(std::max(count - 1, 0));
  for (std::size_t index = 0; index < eventCount; ++index) {
    events[index].position = std::min(events[index].position, last);
  }
}

// Insertion sort: the queue is short and already nearly in order, and the
// sort must not allocate.
void CAudioWrapper::sortEvents() noexcept {
  for (std::size_t index = 1; index < eventCount; ++index) {
    const CTimedEvent moving = events[index];
    std::size_t at = index;
    // The strict comparison keeps events at equal positions in queue order.
    while (at > 0 && events[at - 1].position > moving.position) {
      events[at] = events[at - 1];
      --at;
    }
    events[at] = moving;
  }
}

void CAudioWrapper::process(std::span<const CHostChannel> hostInputs,
                            std::span<const CHostChannel> hostOutputs,
                            std::int32_t count) noexcept {
  // Denormal flushing holds for the whole block, including the graph's processing.
  const CDenormalGuard flushing;
  const std::int32_t latencyBefore = env->latency();
  pinEventsToBlock(count);
  sortEvents();
  std::size_t nextEvent = 0;
  bool ready = prepared;
  // A block is processed only when prepared and no configuration change has happened since
  // prepare.
  if (ready) {
    // A set-up changed since prepare: silence until the host prepares again.
    ready = !env->isConfigChanged();
  }
  std::int32_t position = 0;
  while (position < count) {
    // Each sub-block is at most kMaxSubBlock samples, which the engine buffers and the silence
    // table hold; dispatchEvents may shorten it further.
    std::int32_t length = std::min(count - position, kMaxSubBlock);
    const std::size_t before = nextEvent;
    dispatchEvents(nextEvent, position, length);
    if (ready) {
      // Editor changes are taken at the block's first sub-block and after any sub-block that
      // dispatched events.
      if (nextEvent != before || position == 0) takeEditorChanges(position == 0, length);
      readInputs(hostInputs, position, length);
      audioGraph->process(inPointers.data(), outPointers.data(), length);
      writeOutputs(hostOutputs, position, length, true);
    } else {
      // When not ready, events are still dispatched and time still advances, but the host receives
      // silence.
      writeOutputs(hostOutputs, position, length, false);
    }
    position += length;
    // Time advances in seconds; 128 samples at 48000 Hz move it about 2.67 ms.
    env->advance(length / env->sampleRate());
  }
  // The sub-block loop never runs for an empty block, so its events are dispatched here, all
  // pinned to position 0 earlier.
  if (count <= 0) {
    // A block without samples still delivers its events, all pinned to 0.
    std::int32_t none = 0;
    dispatchEvents(nextEvent, 0, none);
  }
  // The queue is emptied after every block, whether or not its events were dispatched.
  eventCount = 0;
  // A latency change from processing, or from an earlier prepare, triggers onLatencyChanged.
  if (ready) env->setLatency(audioGraph->latency());
  if (env->latency() != latencyBefore) onLatencyChanged();
}

void CAudioWrapper::dispatchEvents(std::size_t& next, std::int32_t position,
                                   std::int32_t& length) noexcept {
  // Events are sorted and pinned, so those at or before the current position are due now; kinds
  // other than host and custom are passed over.
  while (next < eventCount && static_cast<std::int32_t>(events[next].position) <= position) {
    const CTimedEvent& event = events[next++];
    if (event.kind == kEventKindHost) {
      onTimedEvent(event);
    } else if (event.kind == kEventKindCustom) {
      onTimedCustomEvent(event);
    }
  }
  if (next < eventCount) {
    // The sub-block ends at the next event so it starts a sub-block of its own; at position 0 with
    // length 512 and an event at 100, length becomes 100.
    length = std::min(length, static_cast<std::int32_t>(events[next].position) - position);
  }
}

void CAudioWrapper::takeEditorChanges(bool first, std::int32_t length) noexcept {
  // The environment is held only long enough to set the sub-block end time and begin a
  // visualisation block.
  env->lockSpinning();
  // On the first sub-block only, the end time is the current time plus the sub-block's length in
  // seconds.
  if (first) env->setSubBlockEndTime(env->currentTime() + length / env->sampleRate());
  // Counts the block for record sequencing and applies pending viz subscriptions.
  viz->beginBlock();
  env->unlock();
}

void CAudioWrapper::readInputs(std::span<const CHostChannel> hostInputs, std::int32_t offset,
                               std::int32_t count) noexcept {
  // The side-chain's channels follow the main ones, here and in the engine.
  const auto fed = static_cast<std::size_t>(inputs + sideChain.fedChannels());
  // Every engine input is filled: a channel the host lacks, one beyond the main and fed side-chain
  // count, or one with a null pointer gets zeros.
  for (std::size_t channel = 0; channel < engineIn.size(); ++channel) {
    double* to = engineIn[channel].samples.data();
    if (channel >= hostInputs.size() || channel >= fed || !hostInputs[channel].samples) {
      std::fill(to, to + count, 0.0);
      continue;
    }
    const CHostChannel& host = hostInputs[channel];
    // The offset is scaled by the stride; interleaved stereo (stride 2) at offset 64 starts at
    // element 128.
    const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(offset) * host.stride;
    if (host.type == CSampleType::kFloat32) {
      readHostSamples(static_cast<const float*>(host.samples) + first, host.stride, to, count);
    } else {
      readHostSamples(static_cast<const double*>(host.samples) + first, host.stride, to, count);
    }
  }
}

// Channels the engine does not produce are zero-filled.
void CAudioWrapper::writeOutputs(std::span<const CHostChannel> hostOutputs, std::int32_t offset,
                                 std::int32_t count, bool processed) noexcept {
  // All zeros and kMaxSubBlock long, which is the longest count a sub-block can have.
  static constexpr double kSilence[kMaxSubBlock] = {};
  for (std::size_t channel = 0; channel < hostOutputs.size(); ++channel) {
    const CHostChannel& host = hostOutputs[channel];
    // Channels without a host buffer are skipped.
    if (!host.samples) continue;
    // Only channels below `outputs` in a processed sub-block carry engine output; the rest get
    // silence.
    const bool produced =
        processed && channel < engineOut.size() && channel < static_cast<std::size_t>(outputs);
    const double* from = produced ? engineOut[channel].samples.data() : kSilence;
    const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(offset) * host.stride;
    if (host.type == CSampleType::kFloat32) {
      writeChannel(from, static_cast<float*>(host.samples) + first, host.stride, count);
    } else {
      writeChannel(from, static_cast<double*>(host.samples) + first, host.stride, count);
    }
  }
}

}  // namespace qln

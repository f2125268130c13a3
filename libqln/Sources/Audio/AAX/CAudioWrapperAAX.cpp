/*
 * Connects the plug-in wrapper to the host interface layer: describe() and its helpers build the
 * effect, component and property descriptions from the application's project, and create() makes
 * the instances those descriptions name. For each instance, effectInit() runs the wrapper's init
 * once and re-applies the host's rate, stem formats and tempo on every call. Host parameter
 * changes reach the external parameters through extIndexById, and engine changes come back through
 * aaxParams. The program is exchanged as one chunk cached in cachedChunk. On the audio thread,
 * render() finds each instance through the context's private data; the tempo and latency-reset
 * work it cannot do there is left in atomics that idle() applies later.
 */
#include "Audio/AAX/CAudioWrapperAAX.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "Audio/AAX/CAudioWrapperAAXDisplayDelegate.h"
#include "Audio/AAX/CAudioWrapperAAXEditor.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CProjectKeys.h"
#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Core/CWriteSeqBuffer.h"
#include "PluginInterface/AAX_CBinaryTaperDelegate.h"
#include "PluginInterface/AAX_CLinearTaperDelegate.h"
#include "PluginInterface/AAX_CParameter.h"
#include "PluginInterface/AAX_ICollection.h"
#include "PluginInterface/AAX_IComponentDescriptor.h"
#include "PluginInterface/AAX_IEffectDescriptor.h"
#include "PluginInterface/AAX_IPropertyMap.h"
#include "PluginInterface/AAX_ITransport.h"

namespace qln {

namespace {

// Splits on kNameSeparator and drops empty pieces: "A;;B;" gives {"A", "B"}, and an empty string
// gives no names.
std::vector<std::string> splitNames(const std::string& names) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // `<=` lets the piece after the last separator be read; because end is capped at the size, start
  // ends up past it and the loop stops.
  while (start <= names.size()) {
    const std::size_t end =
        std::min(names.find(CAudioWrapperAAX::kNameSeparator, start), names.size());
    if (end > start) parts.push_back(names.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The format's place in kStemFormats; a format that is not listed gives kStemFormats.size().
std::uint32_t stemPosition(std::uint32_t format) {
  return static_cast<std::uint32_t>(std::find(kStemFormats.begin(), kStemFormats.end(), format) -
                                    kStemFormats.begin());
}

// A four-character code of the project; an invalid one is logged and gives 0,
// which no host accepts as a vendor or product.
std::int32_t projectCode(const CObject& project, const char* attr) {
  std::uint32_t code = 0;
  if (CErrorPtr error = CAudioWrapper::parsePluginCode(project.getAttr(attr), code)) {
    error.report();
  }
  return static_cast<std::int32_t>(code);
}

// The same helper wraps both input and output buffers, so the pointer is held without const.
CAudioWrapper::CHostChannel floatChannel(const float* samples) {
  return {const_cast<float*>(samples), CAudioWrapper::CSampleType::kFloat32, 1};
}

}  // namespace

// ---- Description ----

AAX_IEffectParameters* CAudioWrapperAAX::create() {
  return new CAudioWrapperAAX;
}

// The project is the object at CProjectKeys::kPath in the application's shared object. Any nonzero
// result from a step is returned at once, so later steps such as the manufacturer and package
// names are not reached.
int CAudioWrapperAAX::describe(AAX_ICollection& collection) {
  CApplication* application = CApplication::instance();
  CObject* project = application && application->sharedObject()
                         ? application->sharedObject()->findObject(CProjectKeys::kPath)
                         : nullptr;
  if (project == nullptr) return kResultMissingObject;
  AAX_IEffectDescriptor* effect = collection.newDescriptor();
  if (effect == nullptr) return kResultMissingObject;
  // A failed effect description returns before addEffect, so the collection never gets a
  // half-built effect.
  if (const int result = describeEffect(*effect, *project)) return result;
  if (const int result =
          collection.addEffect(project->getAttr(CProjectKeys::kAttrBundleId).c_str(), effect)) {
    return result;
  }
  collection.setManufacturerName(project->getAttr(CProjectKeys::kAttrAppVendor).c_str());
  std::vector<std::string> packages = splitNames(project->getAttr(CProjectKeys::kAttrNamesAAX));
  // With no configured names, the collection still gets exactly one package name.
  if (packages.empty()) packages.emplace_back(kNoPackageName);
  for (const std::string& name : packages) collection.addPackageName(name.c_str());
  collection.setPackageVersion(kPackageVersion);
  return kResultNoError;
}

// Each stem format whose channel count is no more than the project's gets its own component with
// the same input and output format. For example, with a channel count of 2, a 1- or 2-channel
// format is kept and a 6-channel one is not.
int CAudioWrapperAAX::describeEffect(AAX_IEffectDescriptor& effect, const CObject& project) {
  const std::int32_t channels = project.getAttrInt(CProjectKeys::kAttrIntChannelCount);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> formats;
  for (const std::uint32_t format : kStemFormats) {
    if (stemChannelCount(format) <= channels) formats.emplace_back(format, format);
  }
  // A project without symmetric I/O also gets a mono-in, stereo-out component.
  if (!project.getAttrBool(CProjectKeys::kAttrSymmetricIO)) {
    formats.emplace_back(kStemFormatMono, kStemFormatStereo);
  }
  for (const auto& [input, output] : formats) {
    AAX_IComponentDescriptor* component = effect.newComponentDescriptor();
    if (component == nullptr) return kResultMissingObject;
    if (const int result = describeComponent(*component, project, input, output)) return result;
    if (const int result = effect.addComponent(component)) return result;
    component->clear();
  }
  // The effect's names come from the same list as the package names, but an empty list adds no
  // fallback name here.
  for (const std::string& name : splitNames(project.getAttr(CProjectKeys::kAttrNamesAAX))) {
    effect.addName(name.c_str());
  }
  effect.addCategory(effectCategoryBit(project.getAttr(CProjectKeys::kAttrCategoryAAX)));
  AAX_IPropertyMap* properties = effect.newPropertyMap();
  if (properties == nullptr) return kResultMissingObject;
  properties->addProperty(kPropertyEffectSwitch, kPropertyValueOn);
  effect.setProperties(properties);
  // Every described instance and its editor are made by these two creation procedures.
  effect.setEffectParametersCreator(&CAudioWrapperAAX::create);
  effect.setGUICreator(&CAudioWrapperAAXEditor::create);
  return kResultNoError;
}

int CAudioWrapperAAX::describeComponent(AAX_IComponentDescriptor& component, const CObject& project,
                                        std::uint32_t inputFormat, std::uint32_t outputFormat) {
  // The side-chain field is present only for projects that use a side chain; readSideChain reads
  // it through context.sideChainIndex.
  component.addField(CRenderField::kAudioInputs, 0);
  if (project.getAttrBool(CProjectKeys::kAttrUseSidechain))
    component.addField(CRenderField::kSideChainIndex, 0);
  component.addField(CRenderField::kAudioOutputs, 0);
  component.addField(CRenderField::kBlockLength, 0);
  component.addField(CRenderField::kSampleRate, 0);
  // This reserves room for the instance pointer that render() reads back through privateObject.
  component.addField(CRenderField::kPrivateData, CRenderContext::kPrivateDataBytes);
  AAX_IPropertyMap* properties = component.newPropertyMap();
  if (properties == nullptr) return kResultMissingObject;
  // For example, input place 1 and output place 2 give 0x41414141 + 256 + 2 = 0x41414243, and the
  // alternate identifier is 0x42414243.
  const std::uint32_t id = kComponentIdBase + stemPosition(inputFormat) * kComponentIdInputStep +
                           stemPosition(outputFormat);
  properties->addProperty(kPropertyVendorCode,
                          projectCode(project, CProjectKeys::kAttrAppVendorCode));
  properties->addProperty(kPropertyProductCode,
                          projectCode(project, CProjectKeys::kAttrPluginCode));
  properties->addProperty(kPropertyComponentSwitch, kPropertyValueOn);
  properties->addProperty(kPropertyInputStemFormat, static_cast<std::int32_t>(inputFormat));
  properties->addProperty(kPropertyOutputStemFormat, static_cast<std::int32_t>(outputFormat));
  properties->addProperty(kPropertyComponentLimit, kPropertyValueNoLimit);
  properties->addProperty(kPropertyPluginId, static_cast<std::int32_t>(id));
  properties->addProperty(kPropertyPluginIdAlternate,
                          static_cast<std::int32_t>(id + kAlternateIdOffset));
  // Registers render() as this component's process procedure; its result is the result of the
  // whole component description.
  return component.addProcessProc(&CAudioWrapperAAX::render, properties);
}

// ---- Initialisation ----

int CAudioWrapperAAX::effectInit() {
  // initialised is set only after init succeeds, so a failed init is tried again on the host's
  // next call.
  if (!initialised) {
    if (CErrorPtr error = init()) {
      error.report();
      return kResultMissingObject;
    }
    initialised = true;
  }
  double rate = 0.0;
  // If the host reports no rate, the wrapper keeps the rate it already had.
  if (controller()->getSampleRate(rate) == kResultNoError) {
    if (CErrorPtr error = setSampleRate(rate)) {
      error.report();
      return kResultInvalidArgument;
    }
  }
  if (CErrorPtr error = applySetup()) {
    error.report();
    return kResultMissingObject;
  }
  // Parameters are created only on the first pass that gets this far; later calls find aaxParams
  // filled.
  if (aaxParams.empty()) createParameters();
  // Resets the host's latency-change parameter and marks the latency as unreported, so the next
  // render reports it even if it has not changed.
  setHostParam(hostParam(kParamHostLatencyChange), 0.0);
  latencyUnreported.store(true, std::memory_order_release);
  return kResultNoError;
}

CErrorPtr CAudioWrapperAAX::applySetup() {
  // Stereo is kept for either direction whose query does not write its argument.
  std::uint32_t input = kStemFormatStereo;
  std::uint32_t output = kStemFormatStereo;
  controller()->getInputStemFormat(input);
  controller()->getOutputStemFormat(output);
  setChannelCounts(stemChannelCount(input), stemChannelCount(output));
  double bpm = 0.0;
  // The host tempo is used only when the wrapper follows the host's BPM and a transport answers.
  if (usesHostBpm() && controller()->transport() &&
      controller()->transport()->getCurrentTempo(bpm) == kResultNoError) {
    setHostBPM(bpm);
  }
  QLN_TRY(prepare());
  return nullptr;
}

// Creates one host parameter per external parameter, at the same position, each starting at the
// external parameter's current normalised value. The external parameter named kBypassExtName
// becomes the host's master bypass with a binary taper. All others use their external name as both
// identifier and name, with a linear 0..1 taper.
void CAudioWrapperAAX::createParameters() {
  const std::vector<CAudioExtParam*>& list = extParams();
  aaxParams.assign(list.size(), nullptr);
  for (std::size_t index = 0; index < list.size(); ++index) {
    const CAudioExtParam& ext = *list[index];
    const auto defaultValue = static_cast<float>(ext.currentNormalized());
    const CAudioWrapperAAXDisplayDelegate display(ext);
    std::unique_ptr<AAX_CParameter<float>> created;
    if (ext.extName() == kBypassExtName) {
      created =
          std::make_unique<AAX_CParameter<float>>(kMasterBypassId, kMasterBypassName, defaultValue,
                                                  AAX_CBinaryTaperDelegate<float>(), display);
    } else {
      created = std::make_unique<AAX_CParameter<float>>(ext.extName(), ext.extName(), defaultValue,
                                                        AAX_CLinearTaperDelegate<float>(0.0f, 1.0f),
                                                        display);
    }
    // The raw pointer is taken before the move, because created is empty afterwards; the parameter
    // is then owned through addParameter.
    aaxParams[index] = created.get();
    // setParameterNormalizedValue uses this map to find the external parameter from the host's
    // identifier.
    extIndexById[created->identifier()] = static_cast<std::int32_t>(index);
    addParameter(std::move(created));
  }
}

// ---- Parameters ----

AAX_IParameter* CAudioWrapperAAX::aaxParam(std::int32_t index) const {
  // Out-of-range indices give null, so the host callbacks below ignore them.
  if (index < 0 || static_cast<std::size_t>(index) >= aaxParams.size()) return nullptr;
  return aaxParams[static_cast<std::size_t>(index)];
}

// The base class stores the host's value first, and its failure is returned unchanged. An
// identifier without an external parameter succeeds without touching the engine.
int CAudioWrapperAAX::setParameterNormalizedValue(const char* identifier, double normalized) {
  if (const int result =
          AAX_CEffectParameters::setParameterNormalizedValue(identifier, normalized)) {
    return result;
  }
  const auto where = extIndexById.find(identifier);
  if (where == extIndexById.end()) return kResultNoError;
  // The taper's value, so the engine holds what the host parameter shows.
  const double held = aaxParams[static_cast<std::size_t>(where->second)]->normalizedValue();
  if (CErrorPtr error = extParams()[static_cast<std::size_t>(where->second)]->setNormalized(held)) {
    error.report();
  }
  return kResultNoError;
}

void CAudioWrapperAAX::onHostParamValue(std::int32_t index, double normalized) {
  if (AAX_IParameter* target = aaxParam(index)) target->setNormalizedValue(normalized);
}

void CAudioWrapperAAX::beginHostEdit(std::int32_t index) {
  if (const AAX_IParameter* target = aaxParam(index)) beginParameterEdit(*target);
}

void CAudioWrapperAAX::endHostEdit(std::int32_t index) {
  if (const AAX_IParameter* target = aaxParam(index)) endParameterEdit(*target);
}

void CAudioWrapperAAX::requestWindowSize(std::int32_t width, std::int32_t height) {
  if (controller() == nullptr) return;
  // Both sizes are sent as u32, so the packet is 8 bytes; nothing is posted without a controller.
  const std::array<std::uint32_t, 2> packet = {static_cast<std::uint32_t>(width),
                                               static_cast<std::uint32_t>(height)};
  controller()->postPacket(kPacketWindowSize, packet.data(),
                           static_cast<std::uint32_t>(sizeof(packet)));
}

// ---- State ----

int CAudioWrapperAAX::getNumberOfChunks(std::int32_t& count) const {
  // The program is always exactly one chunk, with index 0 and identifier kChunkId.
  count = 1;
  return kResultNoError;
}

int CAudioWrapperAAX::getChunkIdFromIndex(std::int32_t index, std::uint32_t& chunkId) const {
  if (index != 0) {
    chunkId = 0;
    return kResultInvalidChunkIndex;
  }
  chunkId = kChunkId;
  return kResultNoError;
}

// Every call serialises afresh and overwrites cachedChunk; getChunkSize and compareActiveChunk
// both call it.
CErrorPtr CAudioWrapperAAX::serializeProgram() {
  CWriteSeqBuffer stream;
  QLN_TRY(getState(stream, true, false));
  stream.copyTo(cachedChunk);
  return nullptr;
}

// getChunk copies what this call cached, so a getChunk without a preceding getChunkSize sends an
// earlier serialisation. On failure, size stays 0.
int CAudioWrapperAAX::getChunkSize(std::uint32_t, std::uint32_t& size) {
  size = 0;
  if (CErrorPtr error = serializeProgram()) {
    error.report();
    return kResultSerialisationFailed;
  }
  size = static_cast<std::uint32_t>(cachedChunk.size());
  return kResultNoError;
}

int CAudioWrapperAAX::getChunk(std::uint32_t chunkId, AAX_CChunk& chunk) {
  if (chunkId != kChunkId) return kResultInvalidChunkId;
  // An empty cache with null data passes this check and copies nothing.
  if (chunk.capacity < cachedChunk.size() || (chunk.data == nullptr && !cachedChunk.empty())) {
    return kResultChunkTooSmall;
  }
  std::copy(cachedChunk.begin(), cachedChunk.end(), chunk.data);
  chunk.identifier = kChunkId;
  chunk.size = static_cast<std::uint32_t>(cachedChunk.size());
  chunk.version = kChunkVersion;
  chunk.name.fill('\0');
  return kResultNoError;
}

int CAudioWrapperAAX::setChunk(std::uint32_t chunkId, const AAX_CChunk& chunk) {
  if (chunkId != kChunkId) return kResultInvalidChunkId;
  // A refused chunk changed nothing; the host learns it, as well as the log.
  if (CErrorPtr error = setState(chunk.data, chunk.size, true, false)) {
    error.report();
    return kResultMalformedChunkData;
  }
  return kResultNoError;
}

// Compares against a fresh serialisation. Sizes must match before any bytes are compared: a
// 10-byte chunk against a 12-byte program is unequal at once. On an error, equal is left unset.
int CAudioWrapperAAX::compareActiveChunk(const AAX_CChunk& chunk, bool& equal) {
  if (chunk.identifier != kChunkId) return kResultInvalidChunkId;
  if (CErrorPtr error = serializeProgram()) {
    error.report();
    return kResultSerialisationFailed;
  }
  equal = chunk.size == cachedChunk.size() && (cachedChunk.empty() || chunk.data != nullptr) &&
          std::equal(cachedChunk.begin(), cachedChunk.end(), chunk.data);
  return kResultNoError;
}

// ---- Host messages ----

int CAudioWrapperAAX::notificationReceived(std::uint32_t type, const void* data,
                                           std::uint32_t bytes) {
  switch (type) {
    case kNotificationTrackNameChanged:
      // The name is `bytes` long and needs no terminating zero; null data gives an empty name.
      setTrackName(data ? std::string_view(static_cast<const char*>(data), bytes)
                        : std::string_view());
      return kResultNoError;
    case kNotificationOfflineStart:
      setOffline(true);
      return kResultNoError;
    case kNotificationOfflineEnd:
      setOffline(false);
      return kResultNoError;
    case kNotificationFactoryProgram:
      return activateFactoryProgram(data, bytes);
    default:
      return AAX_CEffectParameters::notificationReceived(type, data, bytes);
  }
}

int CAudioWrapperAAX::getCustomData(std::uint32_t type, std::uint32_t capacity, void* data,
                                    std::uint32_t& written) {
  // Both of this wrapper's request types are handled before the base class sees them.
  if (type == kCustomDataProgramNames) return factoryProgramNames(capacity, data, written);
  if (type != kCustomDataInstance) {
    return AAX_CEffectParameters::getCustomData(type, capacity, data, written);
  }
  // Copies the pointer value itself, so the capacity must hold a pointer (8 bytes on a 64-bit
  // host).
  CAudioWrapperAAX* self = this;
  written = 0;
  if (data == nullptr || capacity < sizeof(self)) return kResultInvalidArgument;
  std::memcpy(data, &self, sizeof(self));
  written = sizeof(self);
  return kResultNoError;
}

int CAudioWrapperAAX::activateFactoryProgram(const void* data, std::uint32_t bytes) {
  std::uint32_t program = 0;
  // The data must be exactly four bytes.
  if (data == nullptr || bytes != sizeof(program)) return kResultInvalidArgument;
  std::memcpy(&program, data, sizeof(program));
  // The registry ignores a number outside the bank; the host has to hear it.
  if (program >= masterRegistry().factoryBank().size()) return kResultInvalidArgument;
  if (CErrorPtr error = masterRegistry().activateRomPreset(static_cast<std::int32_t>(program))) {
    error.report();
    return kResultInvalidArgument;
  }
  return kResultNoError;
}

// Each name is followed by the separator, so two programs "A" and "B" give "A\nB\n".
int CAudioWrapperAAX::factoryProgramNames(std::uint32_t capacity, void* data,
                                          std::uint32_t& written) const {
  std::string names;
  const CAudioPresetBank bank = masterRegistry().factoryBank();
  for (const CAudioPreset& preset : bank.presets()) {
    names.append(preset.displayName());
    names.push_back(kProgramNameSeparator);
  }
  // The needed size is written before the capacity check, so a caller refused for a small capacity
  // can retry with that size. An empty bank answers 0 and succeeds even with null data.
  written = static_cast<std::uint32_t>(names.size());
  if (capacity < names.size()) return kResultChunkTooSmall;
  if (data == nullptr && !names.empty()) return kResultInvalidArgument;
  std::copy(names.begin(), names.end(), static_cast<char*>(data));
  return kResultNoError;
}

int CAudioWrapperAAX::idle() {
  CAudioWrapper::idle();
  // The exchange clears the flag, so each posting is applied once; if several renders post before
  // idle runs, only the latest tempo is applied.
  if (tempoPending.exchange(false, std::memory_order_acq_rel)) {
    setHostBPM(pendingTempo.load(std::memory_order_relaxed));
  }
  if (latencyResetPending.exchange(false, std::memory_order_acq_rel)) {
    setHostParam(hostParam(kParamHostLatencyChange), 0.0);
  }
  return kResultNoError;
}

// ---- Render ----

void CAudioWrapperAAX::render(CRenderContext* const* first, CRenderContext* const* last) {
  // The host passes a range of contexts, one per running component; a context without an instance
  // is skipped.
  for (CRenderContext* const* context = first; context != last; ++context) {
    auto* instance =
        static_cast<CAudioWrapperAAX*>((*context)->privateObject<AAX_CEffectParameters>());
    if (instance != nullptr) instance->renderContext(**context);
  }
}

// The host's side-chain is one channel; it feeds both of the engine's
// side-chain channels.
std::size_t CAudioWrapperAAX::readSideChain(const CRenderContext& context,
                                            std::size_t first) noexcept {
  // Without a side chain, no host inputs are added after the main ones.
  if (!hasSideChain()) return 0;
  const float* buffer =
      context.sideChainIndex != nullptr ? context.inputs[*context.sideChainIndex] : nullptr;
  const bool connected = buffer != nullptr;
  // The engine hears only about connection changes, not the state on every block.
  if (connected != sideChainConnected) {
    sideChainConnected = connected;
    setSideChainConnected(connected);
  }
  if (!connected) return 0;
  constexpr auto kChannels = static_cast<std::size_t>(CAudioSideChain::kChannels);
  // The one host buffer fills each of the engine's side-chain channels, placed right after the
  // main inputs.
  for (std::size_t channel = 0; channel < kChannels; ++channel) {
    hostInputs[first + channel] = floatChannel(buffer);
  }
  return kChannels;
}

void CAudioWrapperAAX::renderContext(const CRenderContext& context) noexcept {
  // Setting the tempo parameter may wait on its lock: idle() does it.
  double bpm = 0.0;
  if (usesHostBpm() && controller()->transport() &&
      controller()->transport()->getCurrentTempo(bpm) == kResultNoError) {
    // The tempo is stored before the flag is released, so idle's acquiring exchange sees the value
    // that goes with it.
    pendingTempo.store(bpm, std::memory_order_relaxed);
    tempoPending.store(true, std::memory_order_release);
  }
  const auto mainIns = static_cast<std::size_t>(inputCount());
  const auto outs = static_cast<std::size_t>(outputCount());
  for (std::size_t channel = 0; channel < mainIns; ++channel) {
    hostInputs[channel] = floatChannel(context.inputs[channel]);
  }
  // For example, 2 main inputs plus a connected side chain give 2 + kChannels inputs; without a
  // connection, ins is 2.
  const std::size_t ins = mainIns + readSideChain(context, mainIns);
  for (std::size_t channel = 0; channel < outs; ++channel) {
    hostOutputs[channel] = floatChannel(context.outputs[channel]);
  }
  // The block length comes from the host's context for this call.
  process(std::span<const CHostChannel>(hostInputs.data(), ins),
          std::span<const CHostChannel>(hostOutputs.data(), outs), *context.blockLength);
  // The latency the instance starts with is news to the host as well.
  if (isLatencyChanged() || latencyUnreported.exchange(false, std::memory_order_acq_rel)) {
    clearLatencyChanged();
    controller()->setSignalLatency(latency());
    // Only the first report asks idle to reset the host latency-change parameter; later changes
    // only set the signal latency.
    if (!isLatencyReported()) {
      setLatencyReported(true);
      latencyResetPending.store(true, std::memory_order_release);
    }
  }
}

}  // namespace qln

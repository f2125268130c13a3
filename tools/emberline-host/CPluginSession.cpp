/*
 * Creates one effect instance and drives it as a host would. `create` picks the component, builds
 * the controller and the instance, initialises them and sets up fixed block buffers and the render
 * context; every other method needs `create` to have succeeded. Parameter, program and offline
 * changes go through the instance and are each followed by idle. `render` cuts the input into
 * blocks, split at automation frames, copies each block into the input buffers, renders the
 * component on the shared context and copies the output out. The context points at the session's
 * own members, so the session must stay where it is while it renders.
 */
#include "CPluginSession.h"

#include <algorithm>
#include <cstring>

#include "PluginInterface/AAX_CString.h"
#include "PluginInterface/AAX_Codes.h"
#include "PluginInterface/Host/CHostChunk.h"

namespace qln {

CPluginSession::CPluginSession(const CHostEffectDescriptor& hostEffect, double sampleRate,
                               std::int32_t channels, std::int32_t blockLength)
    : effect(hostEffect), rate(sampleRate), channelCount(channels), blockSize(blockLength) {}

CErrorPtr CPluginSession::create() {
  std::uint32_t format = 0;
  // The first component whose input and output stem formats are equal and carry channelCount
  // channels wins. For example, for a 2-channel file a mono component is skipped and the first
  // stereo-to-stereo one is taken. A missing property reads as 0.
  for (const CHostEffectDescriptor::CComponent& candidate : effect.components()) {
    const auto input = static_cast<std::uint32_t>(candidate.property(kPropertyInputStemFormat, 0));
    const auto output =
        static_cast<std::uint32_t>(candidate.property(kPropertyOutputStemFormat, 0));
    if (input == output && stemChannelCount(input) == channelCount) {
      component = &candidate;
      format = input;
      break;
    }
  }
  if (component == nullptr) return QLN_ERROR(kMsgNoComponent, channelCount);

  controller = std::make_unique<CHostController>(rate, format, format);
  // The instance is owned here; a creator that returns null is reported with kResultMissingObject.
  instance.reset(effect.effectParametersCreator()());
  if (instance == nullptr) return QLN_ERROR(kMsgInitFailed, kResultMissingObject);
  if (const int result = instance->initialize(controller.get())) {
    return QLN_ERROR(kMsgInitFailed, result);
  }
  if (const int result = instance->initializePrivateData(context.privateData.data(),
                                                         CRenderContext::kPrivateDataBytes)) {
    return QLN_ERROR(kMsgInitFailed, result);
  }
  // The chunk of index 0 is the one saveState and restoreState use.
  if (const int result = instance->getChunkIdFromIndex(0, chunkId)) {
    return QLN_ERROR(kMsgInitFailed, result);
  }

  const auto count = static_cast<std::size_t>(channelCount);
  // Each channel gets one buffer of blockSize frames, allocated once; the pointers are taken only
  // after all the buffers exist.
  inBlock.assign(count, std::vector<float>(static_cast<std::size_t>(blockSize), 0.0f));
  outBlock.assign(count, std::vector<float>(static_cast<std::size_t>(blockSize), 0.0f));
  for (std::size_t channel = 0; channel < count; ++channel) {
    inPointers.push_back(inBlock[channel].data());
    outPointers.push_back(outBlock[channel].data());
  }
  // The context holds pointers into this object: blockLength points at currentBlock, which
  // renderBlock sets before each block.
  context.inputs = inPointers.data();
  context.outputs = outPointers.data();
  context.blockLength = &currentBlock;
  context.sampleRate = &rate;
  return nullptr;
}

CErrorPtr CPluginSession::programNames(std::vector<std::string>& names) {
  std::uint32_t needed = 0;
  // The first request only measures: it fails for want of room.
  instance->getCustomData(kCustomDataProgramNames, 0, nullptr, needed);
  // `needed` is whatever the measuring call reported; if it reported nothing, `text` is empty.
  std::string text(needed, '\0');
  std::uint32_t written = 0;
  if (const int result =
          instance->getCustomData(kCustomDataProgramNames, needed, text.data(), written)) {
    return QLN_ERROR(kMsgNoProgramNames, result);
  }
  // The plug-in may write less than it asked for.
  text.resize(written);
  names.clear();
  std::size_t start = 0;
  // Text after the last separator is dropped, so each name must end with one. For example,
  // "A\nB\n" gives {A, B}, while "A\nB" gives only {A}.
  for (std::size_t end = text.find(kProgramNameSeparator); end != std::string::npos;
       end = text.find(kProgramNameSeparator, start)) {
    names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return nullptr;
}

CErrorPtr CPluginSession::applyProgram(std::uint32_t program) {
  // A non-zero result means the plug-in did not take the program index.
  if (instance->notificationReceived(kNotificationFactoryProgram, &program, sizeof(program))) {
    return QLN_ERROR(kMsgUnknownProgram, program);
  }
  instance->idle();
  return nullptr;
}

CErrorPtr CPluginSession::applyPreset(const std::string& name) {
  std::vector<std::string> names;
  QLN_TRY(programNames(names));
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return QLN_ERROR(kMsgUnknownPreset, name);
  // The position of the first matching name is the program number, so with duplicate names the
  // first one wins.
  return applyProgram(static_cast<std::uint32_t>(found - names.begin()));
}

CErrorPtr CPluginSession::setText(const std::string& identifier, const std::string& text) {
  CParameterValue value;
  QLN_TRY(parseText(identifier, text, value));
  if (setValue(value)) return QLN_ERROR(kMsgBadText, identifier, text);
  return nullptr;
}

CErrorPtr CPluginSession::parseText(const std::string& identifier, const std::string& text,
                                    CParameterValue& value) const {
  // Errors below report the identifier the user typed, not the mapped one.
  const std::string id = identifier == kBypassName ? std::string(kMasterBypassId) : identifier;
  const AAX_IParameter* parameter = instance->findParameter(id.c_str());
  if (parameter == nullptr) return QLN_ERROR(kMsgUnknownParameter, identifier);
  double normalized = 0.0;
  if (!parameter->stringToNormalized(text.c_str(), normalized)) {
    return QLN_ERROR(kMsgBadText, identifier, text);
  }
  value = {id, normalized};
  return nullptr;
}

CErrorPtr CPluginSession::setValue(const CParameterValue& value) {
  if (instance->setParameterNormalizedValue(value.identifier.c_str(), value.normalized)) {
    return QLN_ERROR(kMsgUnknownParameter, value.identifier);
  }
  // Each change is followed by idle time, as a host gives it.
  instance->idle();
  return nullptr;
}

CErrorPtr CPluginSession::setOffline(bool offline) {
  const std::uint32_t code = offline ? kNotificationOfflineStart : kNotificationOfflineEnd;
  if (const int result = instance->notificationReceived(code, nullptr, 0)) {
    return QLN_ERROR(kMsgInitFailed, result);
  }
  instance->idle();
  return nullptr;
}

CErrorPtr CPluginSession::saveState(std::vector<std::uint8_t>& bytes) {
  std::uint32_t size = 0;
  if (const int result = instance->getChunkSize(chunkId, size)) {
    return QLN_ERROR(kMsgStateFailed, "measured", result);
  }
  CHostChunk chunk(size);
  if (const int result = instance->getChunk(chunkId, chunk.record())) {
    return QLN_ERROR(kMsgStateFailed, "saved", result);
  }
  bytes.assign(chunk.bytes().begin(), chunk.bytes().end());
  return nullptr;
}

CErrorPtr CPluginSession::restoreState(const std::vector<std::uint8_t>& bytes) {
  CHostChunk chunk;
  chunk.assign(chunkId, 1, bytes);
  if (const int result = instance->setChunk(chunkId, chunk.record())) {
    // Malformed data is reported as a refusal, not as a failure code.
    if (result == kResultMalformedChunkData) return QLN_ERROR(kMsgStateRefused);
    return QLN_ERROR(kMsgStateFailed, "restored", result);
  }
  instance->idle();
  // A chunk that setChunk accepted but that the plug-in does not hold after idle is still refused.
  bool equal = false;
  if (const int result = instance->compareActiveChunk(chunk.record(), equal)) {
    return QLN_ERROR(kMsgStateFailed, "compared", result);
  }
  if (!equal) return QLN_ERROR(kMsgStateRefused);
  return nullptr;
}

CErrorPtr CPluginSession::render(const CChannels& input, std::size_t tail, CChannels& output,
                                 const CProgress& progress, std::span<const CTimedValue> changes) {
  // The first channel's length counts for all of them. Every input channel must be at least that
  // long, and there must be no more channels than the session's channelCount, because inBlock has
  // exactly that many.
  const std::size_t frames = input.empty() ? 0 : input.front().size();
  const std::size_t total = frames + tail;
  output.assign(input.size(), std::vector<float>(total, 0.0f));
  auto next = changes.begin();
  // Worked example: with blockSize 512, 1000 frames, no tail and one change at frame 700, the
  // blocks are 512 frames, then 188 frames (cut short at the change), then 300 frames.
  for (std::size_t done = 0; done < total;) {
    // Every change at or before `done` is applied before the block; a change whose frame lies at
    // or beyond `total` is never applied.
    for (; next != changes.end() && next->frame <= done; ++next) QLN_TRY(setValue(next->value));
    std::size_t length = std::min(total - done, static_cast<std::size_t>(blockSize));
    // After the loop above, next->frame is greater than `done`, so `length` stays at least 1.
    if (next != changes.end()) length = std::min(length, next->frame - done);
    for (std::size_t channel = 0; channel < input.size(); ++channel) {
      // Past the input's end, during the tail, nothing is copied and the block is all silence.
      const std::size_t available = done < frames ? std::min(length, frames - done) : 0;
      // The copied frames are followed by zeros up to `length`, so no samples from an earlier
      // block are left in the buffer.
      std::fill(std::copy_n(input[channel].begin() + static_cast<std::ptrdiff_t>(done), available,
                            inBlock[channel].begin()),
                inBlock[channel].begin() + static_cast<std::ptrdiff_t>(length), 0.0f);
    }
    renderBlock(length);
    for (std::size_t channel = 0; channel < input.size(); ++channel) {
      std::copy_n(outBlock[channel].begin(), length,
                  output[channel].begin() + static_cast<std::ptrdiff_t>(done));
    }
    done += length;
    // `progress` receives the running total of frames done, not the block's length.
    if (progress) progress(done);
  }
  return nullptr;
}

void CPluginSession::renderBlock(std::size_t frames) {
  currentBlock = static_cast<std::int32_t>(frames);
  // A range of one context, given as begin and end pointers.
  CRenderContext* const contexts[] = {&context};
  component->render(contexts, contexts + 1);
  instance->idle();
}

}  // namespace qln

/*
 * Default effect instance. A vector owns the parameters in the order they were added, and a map
 * turns each identifier into its index in that vector; addParameter and removeAllParameters change
 * both together. Every chunk operation builds a fresh parser from the current normalised values
 * through parameterState, so getChunkSize, getChunk and compareActiveChunk see the same bytes as
 * long as no value changes between the calls.
 */
#include "PluginInterface/AAX_CEffectParameters.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qln {

int AAX_CEffectParameters::initialize(AAX_IController* controller) {
  if (controller == nullptr) return kResultMissingObject;
  host = controller;
  return effectInit();
}

int AAX_CEffectParameters::initializePrivateData(void* data, std::uint32_t bytes) {
  AAX_CEffectParameters* self = this;
  // The pointer's own bytes are copied, not the object, so the buffer needs room for one pointer
  // only (8 bytes on a 64-bit build).
  if (data == nullptr || bytes < sizeof(self)) return kResultInvalidArgument;
  std::memcpy(data, &self, sizeof(self));
  return kResultNoError;
}

std::int32_t AAX_CEffectParameters::parameterCount() const {
  return static_cast<std::int32_t>(parameters.size());
}

const AAX_IParameter* AAX_CEffectParameters::parameterAt(std::int32_t index) const {
  // Indices outside 0 to count minus 1 give null, never an out-of-range access.
  if (index < 0 || index >= parameterCount()) return nullptr;
  return parameters[static_cast<std::size_t>(index)].get();
}

const AAX_IParameter* AAX_CEffectParameters::findParameter(const char* identifier) const {
  return identifier == nullptr ? nullptr : parameter(identifier);
}

int AAX_CEffectParameters::setParameterNormalizedValue(const char* identifier, double normalized) {
  AAX_IParameter* target = identifier == nullptr ? nullptr : parameter(identifier);
  if (target == nullptr) return kResultUnknownParameter;
  target->setNormalizedValue(normalized);
  return kResultNoError;
}

int AAX_CEffectParameters::getNumberOfChunks(std::int32_t& count) const {
  count = 1;
  return kResultNoError;
}

int AAX_CEffectParameters::getChunkIdFromIndex(std::int32_t index, std::uint32_t& chunkId) const {
  if (index != 0) {
    chunkId = 0;
    return kResultInvalidChunkIndex;
  }
  chunkId = kParametersChunkId;
  return kResultNoError;
}

int AAX_CEffectParameters::getChunkSize(std::uint32_t chunkId, std::uint32_t& size) {
  if (chunkId != kParametersChunkId) return kResultInvalidChunkId;
  // The full state is serialised just to measure it; getChunk serialises again, so the size holds
  // only if no value changes in between.
  size = static_cast<std::uint32_t>(parameterState().serialize().size());
  return kResultNoError;
}

int AAX_CEffectParameters::getChunk(std::uint32_t chunkId, AAX_CChunk& chunk) {
  if (chunkId != kParametersChunkId) return kResultInvalidChunkId;
  return parameterState().writeChunk(chunkId, chunk);
}

int AAX_CEffectParameters::setChunk(std::uint32_t chunkId, const AAX_CChunk& chunk) {
  if (chunkId != kParametersChunkId) return kResultInvalidChunkId;
  AAX_CChunkDataParser state;
  if (const int result = state.loadChunk(chunk); result != kResultNoError) return result;
  // First pass checks everything and second pass applies: with known keys a (double) then b
  // (float), b returns kResultEntryTypeMismatch before a is set.
  std::vector<std::pair<std::string, double>> values;
  for (const std::string_view key : state.keys()) {
    // Unknown keys are skipped before the type check, so they may hold any type.
    if (parameter(key) == nullptr) continue;
    double normalized = 0.0;
    if (const int result = state.findDouble(key, normalized); result != kResultNoError) {
      return result;
    }
    values.emplace_back(key, normalized);
  }
  for (const auto& [identifier, normalized] : values) {
    // The result is ignored; each identifier was found in the table during the first pass.
    setParameterNormalizedValue(identifier.c_str(), normalized);
  }
  return kResultNoError;
}

int AAX_CEffectParameters::compareActiveChunk(const AAX_CChunk& chunk, bool& equal) {
  if (chunk.identifier != kParametersChunkId) return kResultInvalidChunkId;
  const std::vector<std::uint8_t> active = parameterState().serialize();
  // Sizes are compared first, so std::equal reads no more than chunk.size bytes from the chunk.
  equal = chunk.size == active.size() && (active.empty() || chunk.data != nullptr) &&
          std::equal(active.begin(), active.end(), chunk.data);
  return kResultNoError;
}

int AAX_CEffectParameters::getNumberOfChanges(std::int32_t& changes) const {
  changes = 0;
  return kResultNoError;
}

int AAX_CEffectParameters::notificationReceived(std::uint32_t, const void*, std::uint32_t) {
  return kResultNoError;
}

int AAX_CEffectParameters::getCustomData(std::uint32_t, std::uint32_t, void*,
                                         std::uint32_t& written) {
  written = 0;
  return kResultNotImplemented;
}

int AAX_CEffectParameters::addParameter(std::unique_ptr<AAX_IParameter> parameter) {
  if (!parameter) return kResultInvalidArgument;
  // try_emplace records the index push_back is about to give; a duplicate returns before the move,
  // and the rejected parameter is destroyed with the argument.
  if (!byIdentifier.try_emplace(parameter->identifier(), parameters.size()).second) {
    return kResultDuplicateParameter;
  }
  parameters.push_back(std::move(parameter));
  return kResultNoError;
}

AAX_IParameter* AAX_CEffectParameters::parameter(std::string_view identifier) const {
  const auto where = byIdentifier.find(identifier);
  // The stored index is valid only while the map and the vector change together.
  return where == byIdentifier.end() ? nullptr : parameters[where->second].get();
}

void AAX_CEffectParameters::removeAllParameters() {
  byIdentifier.clear();
  parameters.clear();
}

int AAX_CEffectParameters::beginParameterEdit(const AAX_IParameter& parameter) {
  // Before initialize there is no host to tell.
  if (host == nullptr) return kResultMissingObject;
  return host->beginParameterEdit(parameter.identifier());
}

int AAX_CEffectParameters::endParameterEdit(const AAX_IParameter& parameter) {
  if (host == nullptr) return kResultMissingObject;
  return host->endParameterEdit(parameter.identifier());
}

AAX_CChunkDataParser AAX_CEffectParameters::parameterState() const {
  AAX_CChunkDataParser state;
  // Parameters are walked in the order they were added, so the key order, and therefore the bytes,
  // stay stable between calls.
  for (const std::unique_ptr<AAX_IParameter>& item : parameters) {
    state.addDouble(item->identifier(), item->normalizedValue());
  }
  return state;
}

}  // namespace qln

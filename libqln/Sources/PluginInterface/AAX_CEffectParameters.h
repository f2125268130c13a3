#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PluginInterface/AAX_CChunkDataParser.h"
#include "PluginInterface/AAX_Codes.h"
#include "PluginInterface/AAX_IEffectParameters.h"

namespace qln {

// The plug-in side base of an effect instance: a table of parameters by
// identifier, the host's controller once initialised, and defaults for the
// rest. The default state is one chunk, kParametersChunkId, holding every
// parameter's normalised value as a double under its identifier; a binding
// with its own state overrides the chunk operations together.
class AAX_CEffectParameters : public AAX_IEffectParameters {
 public:
  static constexpr std::uint32_t kParametersChunkId = fourCharCode("prms");

  AAX_CEffectParameters() = default;
  AAX_CEffectParameters(const AAX_CEffectParameters&) = delete;
  AAX_CEffectParameters& operator=(const AAX_CEffectParameters&) = delete;

  // Keeps the controller, then runs effectInit.
  int initialize(AAX_IController* controller) override;
  // Stores this object's address (as AAX_CEffectParameters*), which
  // CRenderContext::privateObject<AAX_CEffectParameters>() reads back.
  int initializePrivateData(void* data, std::uint32_t bytes) override;
  int idle() override { return kResultNoError; }

  std::int32_t parameterCount() const override;
  const AAX_IParameter* parameterAt(std::int32_t index) const override;
  const AAX_IParameter* findParameter(const char* identifier) const override;
  int setParameterNormalizedValue(const char* identifier, double normalized) override;

  int getNumberOfChunks(std::int32_t& count) const override;
  int getChunkIdFromIndex(std::int32_t index, std::uint32_t& chunkId) const override;
  int getChunkSize(std::uint32_t chunkId, std::uint32_t& size) override;
  int getChunk(std::uint32_t chunkId, AAX_CChunk& chunk) override;
  // Reads the whole chunk first: a malformed chunk, or one that holds a
  // known parameter as anything but a double, changes nothing. Unknown
  // identifiers are skipped.
  int setChunk(std::uint32_t chunkId, const AAX_CChunk& chunk) override;
  int compareActiveChunk(const AAX_CChunk& chunk, bool& equal) override;
  int getNumberOfChanges(std::int32_t& changes) const override;

  // Ignores every notification.
  int notificationReceived(std::uint32_t type, const void* data, std::uint32_t bytes) override;
  // Knows no custom data: kResultNotImplemented, nothing written.
  int getCustomData(std::uint32_t type, std::uint32_t capacity, void* data,
                    std::uint32_t& written) override;

  // ---- Plug-in side [host main thread] ----
  // Takes ownership; kResultInvalidArgument for null,
  // kResultDuplicateParameter for an identifier already used.
  int addParameter(std::unique_ptr<AAX_IParameter> parameter);
  // Null when not found. [any thread] once the table is built
  AAX_IParameter* parameter(std::string_view identifier) const;
  // Pointers the host holds to the removed parameters dangle afterwards.
  void removeAllParameters();
  // Tell the host a user edit gesture on `parameter` begins / ends;
  // kResultMissingObject before initialize.
  int beginParameterEdit(const AAX_IParameter& parameter);
  int endParameterEdit(const AAX_IParameter& parameter);
  // Null before initialize.
  AAX_IController* controller() const { return host; }

 protected:
  // The effect's own initialisation, run by every initialize call.
  virtual int effectInit() { return kResultNoError; }

 private:
  AAX_CChunkDataParser parameterState() const;

  std::vector<std::unique_ptr<AAX_IParameter>> parameters;
  std::map<std::string, std::size_t, std::less<>> byIdentifier;
  AAX_IController* host = nullptr;
};

}  // namespace qln

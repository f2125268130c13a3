#pragma once

#include <cstdint>

#include "PluginInterface/AAX_CChunk.h"
#include "PluginInterface/AAX_IController.h"
#include "PluginInterface/AAX_IParameter.h"

namespace qln {

// One effect instance as the host drives it: initialisation, parameters,
// state chunks, notifications and custom data. Created by the effect's
// CCreateEffectParametersProc; the host deletes it (before unloading the
// module). Results are kResult... codes. Every operation runs on the host
// main thread unless it says otherwise.
class AAX_IEffectParameters {
 public:
  virtual ~AAX_IEffectParameters() = default;

  // Once after creation, before anything else; a host may call it again to
  // re-apply the set-up. `controller` outlives the instance.
  virtual int initialize(AAX_IController* controller) = 0;
  // Fills the private data of one render context (`bytes` bytes at `data`).
  virtual int initializePrivateData(void* data, std::uint32_t bytes) = 0;
  // Periodic idle time.
  virtual int idle() = 0;

  // ---- Parameters, in the order the effect added them ----
  virtual std::int32_t parameterCount() const = 0;
  // Null outside 0..count-1.
  virtual const AAX_IParameter* parameterAt(std::int32_t index) const = 0;
  // Null when no parameter has that identifier.
  virtual const AAX_IParameter* findParameter(const char* identifier) const = 0;
  // The host's change of a parameter (automation, typed text, state),
  // clamped into 0..1; kResultUnknownParameter for an unknown identifier.
  virtual int setParameterNormalizedValue(const char* identifier, double normalized) = 0;

  // ---- State chunks ----
  virtual int getNumberOfChunks(std::int32_t& count) const = 0;
  // kResultInvalidChunkIndex, with `chunkId` 0, outside 0..count-1.
  virtual int getChunkIdFromIndex(std::int32_t index, std::uint32_t& chunkId) const = 0;
  // The data size the next getChunk(chunkId) writes; the host sizes the
  // chunk's data area by it.
  virtual int getChunkSize(std::uint32_t chunkId, std::uint32_t& size) = 0;
  virtual int getChunk(std::uint32_t chunkId, AAX_CChunk& chunk) = 0;
  virtual int setChunk(std::uint32_t chunkId, const AAX_CChunk& chunk) = 0;
  // Whether `chunk` holds the state the instance has now.
  virtual int compareActiveChunk(const AAX_CChunk& chunk, bool& equal) = 0;
  // Changes since the state was last saved, for the host's "modified" mark.
  virtual int getNumberOfChanges(std::int32_t& changes) const = 0;

  // A kNotification... code with its data.
  virtual int notificationReceived(std::uint32_t type, const void* data, std::uint32_t bytes) = 0;
  // Writes at most `capacity` bytes of the data of `type` to `data` and
  // their count to `written`. [host main thread] or [editor thread]
  virtual int getCustomData(std::uint32_t type, std::uint32_t capacity, void* data,
                            std::uint32_t& written) = 0;

 protected:
  AAX_IEffectParameters() = default;
  AAX_IEffectParameters(const AAX_IEffectParameters&) = default;
  AAX_IEffectParameters& operator=(const AAX_IEffectParameters&) = default;
};

}  // namespace qln

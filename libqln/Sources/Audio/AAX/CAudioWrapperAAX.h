#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioWrapper.h"
#include "PluginInterface/AAX_CEffectParameters.h"
#include "PluginInterface/AAX_Codes.h"
#include "PluginInterface/CRenderContext.h"

namespace qln {

class AAX_ICollection;
class AAX_IComponentDescriptor;
class AAX_IEffectDescriptor;
class CObject;

// The plug-in instance as the host interface layer drives it: the wrapper
// behind the layer's effect parameters, with one host parameter per
// external parameter, the program as the one state chunk and the render
// procedure of every component. Also describes the effect to a host.
//
// The host's changes go from the host parameter to the external parameter;
// the engine's other changes come back through onHostParamValue and only
// mirror the host parameter, so nothing loops. The render procedure neither
// allocates nor sets engine parameters: what it leaves for them (the
// latency flag's reset, the host tempo) is applied by idle().
class CAudioWrapperAAX : public AAX_CEffectParameters, public CAudioWrapper {
 public:
  // The one state chunk's identifier, and the version written into it.
  static constexpr std::uint32_t kChunkId = 1;
  static constexpr std::int32_t kChunkVersion = 1;
  // The custom data request that answers this instance's address.
  static constexpr std::uint32_t kCustomDataInstance = 4;
  // The custom data request that answers the factory programs' display
  // names, in program order, as UTF-8 text with each name followed by
  // kProgramNameSeparator (no terminating zero). A capacity too small for
  // all of them gets kResultChunkTooSmall and the size needed in `written`.
  static constexpr std::uint32_t kCustomDataProgramNames = 5;
  static constexpr char kProgramNameSeparator = '\n';
  // The notification that applies a factory program as if the user had
  // picked it; its data are the program number as a u32 in the host's byte
  // order. kResultInvalidArgument, with nothing changed, for another data
  // size or a number outside the factory bank.
  static constexpr std::uint32_t kNotificationFactoryProgram = fourCharCode("QLpg");
  // The packet of a window size request: {u32 width, u32 height}.
  static constexpr std::uint32_t kPacketWindowSize = fourCharCode("QLws");
  static constexpr const char* kBypassExtName = "Bypass";
  static constexpr const char* kMasterBypassName = "Master Bypass";
  static constexpr const char* kNoPackageName = "Noname";
  static constexpr char kNameSeparator = ';';
  static constexpr std::uint32_t kPackageVersion = 1;
  // Component identifiers: this base plus 256 times the input format's place
  // in kStemFormats plus the output format's place; the alternate one is the
  // identifier plus kAlternateIdOffset.
  static constexpr std::uint32_t kComponentIdBase = 0x41414141;
  static constexpr std::uint32_t kComponentIdInputStep = 256;
  static constexpr std::uint32_t kAlternateIdOffset = 0x01000000;

  // The creation procedures the description registers. [host main thread]
  static AAX_IEffectParameters* create();
  // Describes the effect of the application's project into `collection`:
  // kResultMissingObject without an application, project or descriptor.
  // [host main thread]
  static int describe(AAX_ICollection& collection);
  // Describes the effect of `project` (the components, names, category,
  // effect-wide properties and creation procedures) on `effect`.
  static int describeEffect(AAX_IEffectDescriptor& effect, const CObject& project);
  // The render procedure of every component. [audio thread]
  static void render(CRenderContext* const* first, CRenderContext* const* last);

  CAudioWrapperAAX() = default;

  int idle() override;
  // Applies the host's change to the external parameter with the host
  // parameter's identifier; see docs/parameter-changes.md. [host main thread]
  int setParameterNormalizedValue(const char* identifier, double normalized) override;

  int getNumberOfChunks(std::int32_t& count) const override;
  int getChunkIdFromIndex(std::int32_t index, std::uint32_t& chunkId) const override;
  int getChunkSize(std::uint32_t chunkId, std::uint32_t& size) override;
  int getChunk(std::uint32_t chunkId, AAX_CChunk& chunk) override;
  // A chunk that does not restore changes nothing, is written to the debug
  // log and answers kResultMalformedChunkData.
  int setChunk(std::uint32_t chunkId, const AAX_CChunk& chunk) override;
  int compareActiveChunk(const AAX_CChunk& chunk, bool& equal) override;

  int notificationReceived(std::uint32_t type, const void* data, std::uint32_t bytes) override;
  int getCustomData(std::uint32_t type, std::uint32_t capacity, void* data,
                    std::uint32_t& written) override;

  void onHostParamValue(std::int32_t index, double normalized) override;
  void beginHostEdit(std::int32_t index) override;
  void endHostEdit(std::int32_t index) override;
  void requestWindowSize(std::int32_t width, std::int32_t height) override;

 protected:
  // The wrapper's init on the first call; every call re-applies the host's
  // rate, channel counts and tempo and prepares the audio path.
  int effectInit() override;

 private:
  static int describeComponent(AAX_IComponentDescriptor& component, const CObject& project,
                               std::uint32_t inputFormat, std::uint32_t outputFormat);
  CErrorPtr applySetup();
  int activateFactoryProgram(const void* data, std::uint32_t bytes);
  int factoryProgramNames(std::uint32_t capacity, void* data, std::uint32_t& written) const;
  void createParameters();
  // Serialises the current program into the cached chunk.
  CErrorPtr serializeProgram();
  void renderContext(const CRenderContext& context) noexcept;
  // Follows the context's side-chain connection and puts its channels at
  // `first` of the host inputs; the number put there.
  std::size_t readSideChain(const CRenderContext& context, std::size_t first) noexcept;
  AAX_IParameter* aaxParam(std::int32_t index) const;

  bool initialised = false;
  std::vector<std::uint8_t> cachedChunk;
  // By external parameter position; null where the host has none.
  std::vector<AAX_IParameter*> aaxParams;
  std::map<std::string, std::int32_t, std::less<>> extIndexById;
  std::array<CHostChannel, kMaxIntChannels + CAudioSideChain::kChannels> hostInputs{};
  std::array<CHostChannel, kMaxIntChannels> hostOutputs{};
  // What the last render's context carried. [audio thread]
  bool sideChainConnected = false;
  // Left by render for idle.
  std::atomic<bool> latencyResetPending{false};
  // Set by each initialisation: the next render reports the latency even
  // when it has not changed.
  std::atomic<bool> latencyUnreported{false};
  std::atomic<double> pendingTempo{0.0};
  std::atomic<bool> tempoPending{false};
};

}  // namespace qln

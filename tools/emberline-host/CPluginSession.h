#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Core/CError.h"
#include "PluginInterface/AAX_IEffectParameters.h"
#include "PluginInterface/CRenderContext.h"
#include "PluginInterface/Host/CHostController.h"
#include "PluginInterface/Host/CHostEffectDescriptor.h"

namespace qln {

// One effect instance on the component whose input and output both carry
// the file's channel count, driven through the host interface only: typed
// parameter text, factory programs, state chunks and block renders, with
// the host's idle time after each change and each block.
class CPluginSession {
 public:
  // The binding's own codes (see CAudioWrapperAAX): the notification that
  // applies a factory program and the custom data naming the programs.
  static constexpr std::uint32_t kNotificationFactoryProgram = 0x514C7067;  // "QLpg"
  static constexpr std::uint32_t kCustomDataProgramNames = 5;
  static constexpr char kProgramNameSeparator = '\n';
  // The user's name of the master bypass, accepted for its identifier.
  static constexpr const char* kBypassName = "Bypass";

  static constexpr const char* kMsgNoComponent =
      "@qlnstr_CPluginSession_create_NoComponent the plug-in has no %1-channel component";
  static constexpr const char* kMsgInitFailed =
      "@qlnstr_CPluginSession_create_InitFailed the plug-in did not initialise (result %1)";
  static constexpr const char* kMsgUnknownProgram =
      "@qlnstr_CPluginSession_applyProgram_UnknownProgram no factory program %1";
  static constexpr const char* kMsgUnknownPreset =
      "@qlnstr_CPluginSession_applyPreset_UnknownPreset no factory program named '%1'";
  static constexpr const char* kMsgNoProgramNames =
      "@qlnstr_CPluginSession_programNames_NoProgramNames the plug-in does not name its programs "
      "(result %1)";
  static constexpr const char* kMsgUnknownParameter =
      "@qlnstr_CPluginSession_setText_UnknownParameter unknown parameter '%1'";
  static constexpr const char* kMsgBadText =
      "@qlnstr_CPluginSession_setText_BadText parameter '%1' does not take '%2'";
  static constexpr const char* kMsgStateFailed =
      "@qlnstr_CPluginSession_state_StateFailed the plug-in's state could not be %1 (result %2)";
  static constexpr const char* kMsgStateRefused =
      "@qlnstr_CPluginSession_restoreState_StateRefused the plug-in does not take this state";

  static constexpr std::int32_t kDefaultBlock = 512;

  // A parameter's value as the host holds it, ready to hand over.
  struct CParameterValue {
    std::string identifier;
    double normalized = 0.0;
  };
  // A change at `frame` of a render's input.
  struct CTimedValue {
    std::size_t frame = 0;
    CParameterValue value;
  };

  // Samples of every channel, channel after channel.
  using CChannels = std::vector<std::vector<float>>;
  // Called after each block with the frames done so far.
  using CProgress = std::function<void(std::size_t done)>;

  CPluginSession(const CHostEffectDescriptor& effect, double sampleRate, std::int32_t channels,
                 std::int32_t blockLength = kDefaultBlock);
  CPluginSession(const CPluginSession&) = delete;
  CPluginSession& operator=(const CPluginSession&) = delete;

  CErrorPtr create();

  // The factory programs' names in program order.
  CErrorPtr programNames(std::vector<std::string>& names);
  CErrorPtr applyProgram(std::uint32_t program);
  CErrorPtr applyPreset(const std::string& name);
  // `identifier` as the host lists it, or kBypassName.
  CErrorPtr setText(const std::string& identifier, const std::string& text);
  // What setText would hand over, without handing it over.
  CErrorPtr parseText(const std::string& identifier, const std::string& text,
                      CParameterValue& value) const;
  CErrorPtr setValue(const CParameterValue& value);
  CErrorPtr setOffline(bool offline);
  CErrorPtr saveState(std::vector<std::uint8_t>& bytes);
  // A state the plug-in does not hold afterwards is refused.
  CErrorPtr restoreState(const std::vector<std::uint8_t>& bytes);

  // Renders `input` followed by `tail` frames of silence into `output`.
  // Each change of `changes` (in frame order) is handed over as the host's
  // automation is: the block it falls in is split there, so the change
  // holds from exactly its frame on.
  CErrorPtr render(const CChannels& input, std::size_t tail, CChannels& output,
                   const CProgress& progress, std::span<const CTimedValue> changes = {});
  // The latency the plug-in reported last, in samples.
  std::int32_t latency() const { return controller->latency(); }
  AAX_IEffectParameters& parameters() { return *instance; }

 private:
  void renderBlock(std::size_t frames);

  const CHostEffectDescriptor& effect;
  const double rate;
  const std::int32_t channelCount;
  const std::int32_t blockSize;
  const CHostEffectDescriptor::CComponent* component = nullptr;
  std::unique_ptr<CHostController> controller;
  std::unique_ptr<AAX_IEffectParameters> instance;
  std::uint32_t chunkId = 0;
  CRenderContext context;
  std::int32_t currentBlock = 0;
  CChannels inBlock;
  CChannels outBlock;
  std::vector<const float*> inPointers;
  std::vector<float*> outPointers;
};

}  // namespace qln

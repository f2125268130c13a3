#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Core/CError.h"

namespace qln {

class CAudioParamCollector;

// The side-chain of an instance whose project declares one: two engine
// input channels after the main ones, fed while the host connects a
// side-chain and `sidechain-mute` is off. The engine keeps room for them
// from prepare on, so connecting on the audio thread only changes a count.
//
// The audio thread records a connection change; the host main thread then
// takes it and tells the editor, because setting parameters and sending
// messages could wait.
class CAudioSideChain {
 public:
  static constexpr std::int32_t kChannels = 2;
  // Below the main process's path.
  static constexpr const char* kParamConnected = "io-params.sidechain";
  static constexpr const char* kParamMute = "io-params.sidechain-mute";
  static constexpr const char* kMainLabelPrefix = "In ";
  static constexpr const char* kSideChainLabels[kChannels] = {"Side-chain L", "Side-chain R"};

  // Follows `sidechain-mute` into a flag the audio thread can read.
  class CMuteListener : public CAudioParam::CLockedObserver {
   public:
    explicit CMuteListener(CAudioSideChain& owner) : sideChain(owner) {}
    void onChangeLocked(CAudioParam& param, const CAudioParamChange& change) override;

   private:
    CAudioSideChain& sideChain;
  };

  // The labels of the engine's input channels: `mainChannels` main ones,
  // then the side-chain's while connected. [any thread]
  static std::vector<std::string> inputLabels(std::int32_t mainChannels, bool connected);

  CAudioSideChain() = default;
  ~CAudioSideChain();
  CAudioSideChain(const CAudioSideChain&) = delete;
  CAudioSideChain& operator=(const CAudioSideChain&) = delete;

  // Declares the side-chain: finds its two parameters at `prefix` +
  // kParamConnected / kParamMute. [host main thread]
  CErrorPtr init(CAudioParamCollector& collector, std::string_view prefix);
  bool isDeclared() const { return connectedParam != nullptr; }
  // Engine input channels kept for the side-chain. [any thread]
  std::int32_t reservedChannels() const { return isDeclared() ? kChannels : 0; }

  // Records a change of the host's connection. [audio thread]
  void setConnected(bool connected) noexcept;
  // [any thread]
  bool isConnected() const { return connectedNow.load(std::memory_order_acquire); }
  // Side-chain channels that carry the host's signal this block: none while
  // disconnected or muted. [audio thread]
  std::int32_t fedChannels() const noexcept;
  // The connection to publish, once per change; false when nothing
  // changed since the last call. Sets the `sidechain` parameter.
  // [host main thread]
  bool takeChange(bool& connected);

 private:
  CAudioParam* connectedParam = nullptr;
  CAudioParam* muteParam = nullptr;
  CMuteListener muteListener{*this};
  std::atomic<bool> connectedNow{false};
  std::atomic<bool> muted{false};
  std::atomic<bool> changePending{false};
};

}  // namespace qln

/*
 * Keeps the side-chain's connection and mute as atomics the audio thread can read, and passes
 * connection changes to the host main thread. init finds both parameters, subscribes the mute
 * listener and runs it once, so `muted` starts from the parameter's current value. setConnected on
 * the audio thread raises changePending, and takeChange later clears it and writes the `sidechain`
 * parameter.
 */
#include "Audio/CAudioSideChain.h"

#include "Audio/CAudioParamCollector.h"

namespace qln {

void CAudioSideChain::CMuteListener::onChangeLocked(CAudioParam& param, const CAudioParamChange&) {
  // Values of 0.5 and above count as muted, so a 0/1 toggle maps to off/on.
  sideChain.muted.store(param.value(0, 0) >= 0.5, std::memory_order_release);
}

std::vector<std::string> CAudioSideChain::inputLabels(std::int32_t mainChannels, bool connected) {
  std::vector<std::string> labels;
  for (std::int32_t channel = 1; channel <= mainChannels; ++channel) {
    labels.push_back(kMainLabelPrefix + std::to_string(channel));
  }
  if (connected)
    labels.insert(labels.end(), std::begin(kSideChainLabels), std::end(kSideChainLabels));
  return labels;
}

CAudioSideChain::~CAudioSideChain() {
  if (muteParam != nullptr) muteParam->removeLockedObserver(muteListener);
}

CErrorPtr CAudioSideChain::init(CAudioParamCollector& collector, std::string_view prefix) {
  CAudioParam* connected = nullptr;
  CAudioParam* mute = nullptr;
  QLN_TRY(collector.findParam(std::string(prefix) + kParamConnected, {}, connected));
  QLN_TRY(collector.findParam(std::string(prefix) + kParamMute, {}, mute));
  connectedParam = connected;
  muteParam = mute;
  muteParam->addLockedObserver(muteListener);
  muteListener.onChangeLocked(*muteParam, {});
  return nullptr;
}

// The whole configuration is this one flag, so no lock is needed: the
// engine's room for the channels was made by prepare.
void CAudioSideChain::setConnected(bool connected) noexcept {
  connectedNow.store(connected, std::memory_order_release);
  changePending.store(true, std::memory_order_release);
}

std::int32_t CAudioSideChain::fedChannels() const noexcept {
  const bool fed = isConnected() && !muted.load(std::memory_order_acquire);
  return fed ? kChannels : 0;
}

bool CAudioSideChain::takeChange(bool& connected) {
  // exchange clears the flag as it reads it, so several changes before one call are published
  // once, with the latest connection.
  if (!changePending.exchange(false, std::memory_order_acq_rel)) return false;
  connected = isConnected();
  if (CErrorPtr error = connectedParam->setValue(0, 0, connected ? 1.0 : 0.0, nullptr)) {
    error.report();
  }
  return true;
}

}  // namespace qln

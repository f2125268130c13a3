#pragma once

#include <cstdint>

#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CModBypassModule.h"

namespace qln {

// The bypass process: a CModBypassModule per channel; input port 0 is the
// processed signal, port 1 the dry one.
//
// Which input a channel hands on is the process's configuration: a change of
// `enable` or `group-solo` waits until the parent applies it (to a standby
// copy it crossfades to), so the switch never steps; and a port that no
// channel hands on is not read, so the parent need not run what feeds it.
class CModBypass : public CAudioProcessTerminal<CModBypassModule> {
 public:
  // Prepares, then takes the choice the parameters ask for. [host main thread]
  CErrorPtr prepare(const CAudioProcessSetup& setup) override;
  bool isSwitchable() const override;
  bool isChangePending() const noexcept override;
  void applyChange() noexcept override;
  bool readsInput(std::int32_t port) const noexcept override;

 private:
  CModBypassModule& channelModule(std::int32_t channel) const noexcept;
  // The modules exist: before the first prepare every port counts as read.
  std::int32_t channelsReady() const noexcept { return prepared ? channelCount() : 0; }

  bool prepared = false;
};

}  // namespace qln

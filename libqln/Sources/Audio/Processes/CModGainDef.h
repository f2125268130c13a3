#pragma once

#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CModDef.h"
#include "Audio/Processes/CModGainModule.h"

namespace qln {

// The output gain process: a CModGainModule per channel.
using CModGain = CAudioProcessTerminal<CModGainModule>;

// The definition of a gain with mute and polarity (tag "audio:modGain").
class CModGainDef : public CModDef<CModGain> {
 public:
  static constexpr const char* kTag = "audio:modGain";
};

}  // namespace qln

#pragma once

#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CModDef.h"
#include "Audio/Processes/CModPhaseInvModule.h"

namespace qln {

// The polarity inverter process: a CModPhaseInvModule per channel.
using CModPhaseInv = CAudioProcessTerminal<CModPhaseInvModule>;

// The definition of a polarity inverter (tag "audio:modPhaseInv").
class CModPhaseInvDef : public CModDef<CModPhaseInv> {
 public:
  static constexpr const char* kTag = "audio:modPhaseInv";
};

}  // namespace qln

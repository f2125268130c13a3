#pragma once

#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CModPhaseInvModule.h"

namespace qln {

// The polarity inverter process: a CModPhaseInvModule per channel.
class CModPhaseInv : public CAudioProcessTerminal<CModPhaseInvModule> {};

}  // namespace qln

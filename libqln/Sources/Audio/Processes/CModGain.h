#pragma once

#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CModGainModule.h"

namespace qln {

// The output gain process: a CModGainModule per channel.
class CModGain : public CAudioProcessTerminal<CModGainModule> {};

}  // namespace qln

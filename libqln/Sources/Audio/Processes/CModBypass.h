#pragma once

#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CModBypassModule.h"

namespace qln {

// The bypass process: a CModBypassModule per channel; input port 0 is the
// processed signal, port 1 the dry one.
class CModBypass : public CAudioProcessTerminal<CModBypassModule> {};

}  // namespace qln

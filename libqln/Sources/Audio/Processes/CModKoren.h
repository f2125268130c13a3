#pragma once

#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CModKorenModule.h"

namespace qln {

// The triode process: one CModKorenModule per channel. Input port 0 is the
// signal, input port 1 ("modKoren/1") its 90-degree twin; one output port.
class CModKoren : public CAudioProcessTerminal<CModKorenModule> {};

}  // namespace qln

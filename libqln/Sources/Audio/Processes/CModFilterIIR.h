#pragma once

#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CModFilterIIRModule.h"

namespace qln {

// The IIR filter process: one CModFilterIIRModule per channel and stack
// copy; one input port, one output port.
class CModFilterIIR : public CAudioProcessTerminal<CModFilterIIRModule> {};

}  // namespace qln

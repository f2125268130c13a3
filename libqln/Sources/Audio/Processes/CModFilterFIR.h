#pragma once

#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CModFilterFIRModule.h"

namespace qln {

// The FIR filter process: one CModFilterFIRModule per channel and stack
// copy; one input port, one output port.
class CModFilterFIR : public CAudioProcessTerminal<CModFilterFIRModule> {};

}  // namespace qln

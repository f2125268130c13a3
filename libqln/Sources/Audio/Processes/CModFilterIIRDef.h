#pragma once

#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CModDef.h"
#include "Audio/Processes/CModFilterDef.h"
#include "Audio/Processes/CModFilterIIRModule.h"

namespace qln {

// The IIR filter process: one CModFilterIIRModule per channel and stack
// copy; one input port, one output port.
using CModFilterIIR = CAudioProcessTerminal<CModFilterIIRModule>;

// The definition of the IIR filter process (tag "audio:modFilterIIR").
class CModFilterIIRDef : public CModDef<CModFilterIIR, CModFilterDef> {
 public:
  static constexpr const char* kTag = "audio:modFilterIIR";
};

}  // namespace qln

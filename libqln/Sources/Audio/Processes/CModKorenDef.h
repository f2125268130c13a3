#pragma once

#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CModDef.h"
#include "Audio/Processes/CModKorenModule.h"

namespace qln {

// The triode process: one CModKorenModule per channel. Input port 0 is the
// signal, input port 1 ("modKoren/1") its 90-degree twin; one output port.
using CModKoren = CAudioProcessTerminal<CModKorenModule>;

// The definition of the triode process (tag "audio:modKoren"); its
// "audio:param-alloc" children bind the slots of CModKorenCoefficients.
class CModKorenDef : public CModDef<CModKoren> {
 public:
  static constexpr const char* kTag = "audio:modKoren";
};

}  // namespace qln

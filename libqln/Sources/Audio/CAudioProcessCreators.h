#pragma once

#include "Core/CCreatorRegistry.h"

namespace qln {

// The creator table of the process graph: audio:process-def,
// audio:process-link, audio:process-bypass-state, and the junction and
// output modules audio:modNode and audio:modOutput.
class CAudioProcessCreators {
 public:
  static const CCreatorRecord* table();
};

}  // namespace qln

#pragma once

#include "Core/CCreatorRegistry.h"

namespace qln {

// The creator table of the engine's visualisation classes: audio:viz-collector.
class CAudioVizCreators {
 public:
  static const CCreatorRecord* table();
};

}  // namespace qln

#pragma once

#include "Core/CCreatorRegistry.h"

namespace qln {

// The creator table of the parameter classes: audio:param,
// audio:param-alloc, audio:param-collector and audio:param-registry.
class CAudioParamCreators {
 public:
  static const CCreatorRecord* table();
};

}  // namespace qln

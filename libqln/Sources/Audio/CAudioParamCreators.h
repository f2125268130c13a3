#pragma once

#include "Core/CCreatorRegistry.h"

namespace qln {

// The creator table of the parameter classes: audio:param,
// audio:param-alloc and audio:param-collector.
class CAudioParamCreators {
 public:
  static const CCreatorRecord* table();
};

}  // namespace qln

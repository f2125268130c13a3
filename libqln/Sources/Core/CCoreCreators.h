#pragma once

#include "Core/CCreatorRegistry.h"

namespace qln {

// The creator table of the object framework's own tags (core:...).
class CCoreCreators {
 public:
  static const CCreatorRecord* table();
};

}  // namespace qln

#pragma once

#include "Core/CCreatorRegistry.h"

namespace qln {

// The creator table of the parameter interface: audio:interface-base.
class CInterfaceCreators {
 public:
  static const CCreatorRecord* table();
};

}  // namespace qln

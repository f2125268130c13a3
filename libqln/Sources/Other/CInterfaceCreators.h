#pragma once

#include "Core/CCreatorRegistry.h"

namespace qln {

// The creator table of the parameter interface: audio:interface-base,
// audio:interface-client and the in-process connectors.
class CInterfaceCreators {
 public:
  static const CCreatorRecord* table();
};

}  // namespace qln

#pragma once

#include "Core/CCreatorRegistry.h"

namespace qln {

// The creator table of the editor framework's classes: ui:viz-exchange.
class CUICreators {
 public:
  static const CCreatorRecord* table();
};

}  // namespace qln

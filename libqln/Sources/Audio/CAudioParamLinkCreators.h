#pragma once

#include "Core/CCreatorRegistry.h"

namespace qln {

// The creator table of the classes that tie parameters to each other and
// to the host: the four parameter filter definitions, audio:param-remap,
// audio:ext-param and audio:ext-param-list.
class CAudioParamLinkCreators {
 public:
  static const CCreatorRecord* table();
};

}  // namespace qln

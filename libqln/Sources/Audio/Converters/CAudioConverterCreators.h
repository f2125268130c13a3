#pragma once

#include "Core/CCreatorRegistry.h"

namespace qln {

// The creator table of the value converters (audio:cvt-...), in tag order,
// so it begins with audio:cvt-bw.
class CAudioConverterCreators {
 public:
  static const CCreatorRecord* table();
};

}  // namespace qln

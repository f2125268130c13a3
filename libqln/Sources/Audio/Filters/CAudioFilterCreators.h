#pragma once

#include "Core/CCreatorRegistry.h"

namespace qln {

// The creator table of the filter generators: audio:fltgen-array,
// audio:fltgen-array-item, audio:fltgen-bypass, audio:fltgen-firhilb,
// audio:fltgen-firlp, audio:fltgen-lphp1, audio:fltgen-magnus,
// audio:fltgen-rbj, audio:fltgen-serial and audio:fltgen-serial-item.
class CAudioFilterCreators {
 public:
  static const CCreatorRecord* table();
};

}  // namespace qln

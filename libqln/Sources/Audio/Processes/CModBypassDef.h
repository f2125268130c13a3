#pragma once

#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModDef.h"

namespace qln {

// The definition of a bypass switch (tag "audio:modBypass").
class CModBypassDef : public CModDef<CModBypass> {
 public:
  static constexpr const char* kTag = "audio:modBypass";
};

}  // namespace qln

#pragma once

#include "Audio/Processes/CModDef.h"
#include "Audio/Processes/CModOutput.h"

namespace qln {

// The definition of the output process (tag "audio:modOutput").
class CModOutputDef : public CModDef<CModOutput> {
 public:
  static constexpr const char* kTag = "audio:modOutput";
};

}  // namespace qln

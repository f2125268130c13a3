#pragma once

#include "Audio/Processes/CModDef.h"
#include "Audio/Processes/CModNode.h"

namespace qln {

// The definition of a graph junction (tag "audio:modNode").
class CModNodeDef : public CModDef<CModNode> {
 public:
  static constexpr const char* kTag = "audio:modNode";
};

}  // namespace qln

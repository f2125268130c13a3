#pragma once

#include "Audio/CAudioProcessDefBaseInit.h"

namespace qln {

// The definition of a graph junction (tag "audio:modNode").
class CModNodeDef : public CAudioProcessDefBaseInit {
 public:
  static constexpr const char* kTag = "audio:modNode";

  static void declare(CClassDecl& declaration);

  // A CModNode.
  std::unique_ptr<CAudioProcessBase> createProcess() const override;
};

}  // namespace qln

#pragma once

#include "Audio/CAudioProcessDefBaseInit.h"

namespace qln {

// The definition of the output process (tag "audio:modOutput").
class CModOutputDef : public CAudioProcessDefBaseInit {
 public:
  static constexpr const char* kTag = "audio:modOutput";

  static void declare(CClassDecl& declaration);

  // A CModOutput.
  std::unique_ptr<CAudioProcessBase> createProcess() const override;
};

}  // namespace qln

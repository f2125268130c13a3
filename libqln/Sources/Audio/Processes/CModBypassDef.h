#pragma once

#include "Audio/CAudioProcessDefBaseInit.h"

namespace qln {

// The definition of a bypass switch (tag "audio:modBypass").
class CModBypassDef : public CAudioProcessDefBaseInit {
 public:
  static constexpr const char* kTag = "audio:modBypass";

  static void declare(CClassDecl& declaration);

  // A CModBypass.
  std::unique_ptr<CAudioProcessBase> createProcess() const override;
};

}  // namespace qln

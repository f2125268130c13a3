#pragma once

#include "Other/CParamInterfaceBase.h"

namespace qln {

// The parameter interface's engine side of an audio plug-in instance (tag
// "audio:interface-base"); the shipped instance names it "interface-base".
class CAudioInterfaceBase : public CParamInterfaceBase {
 public:
  static constexpr const char* kTag = "audio:interface-base";

  static void declare(CClassDecl& declaration);
};

}  // namespace qln

#pragma once

#include "Audio/CAudioProcessDefBaseInit.h"

namespace qln {

// The definition of the triode process (tag "audio:modKoren"); its
// "audio:param-alloc" children bind the slots of CModKorenCoefficients.
class CModKorenDef : public CAudioProcessDefBaseInit {
 public:
  static constexpr const char* kTag = "audio:modKoren";

  static void declare(CClassDecl& declaration);

  // A CModKoren.
  std::unique_ptr<CAudioProcessBase> createProcess() const override;
};

}  // namespace qln

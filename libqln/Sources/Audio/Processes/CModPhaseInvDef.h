#pragma once

#include "Audio/CAudioProcessDefBaseInit.h"

namespace qln {

// The definition of a polarity inverter (tag "audio:modPhaseInv").
class CModPhaseInvDef : public CAudioProcessDefBaseInit {
 public:
  static constexpr const char* kTag = "audio:modPhaseInv";

  static void declare(CClassDecl& declaration);

  // A CModPhaseInv.
  std::unique_ptr<CAudioProcessBase> createProcess() const override;
};

}  // namespace qln

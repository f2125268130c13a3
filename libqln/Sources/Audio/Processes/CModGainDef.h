#pragma once

#include "Audio/CAudioProcessDefBaseInit.h"

namespace qln {

// The definition of a gain with mute and polarity (tag "audio:modGain").
class CModGainDef : public CAudioProcessDefBaseInit {
 public:
  static constexpr const char* kTag = "audio:modGain";

  static void declare(CClassDecl& declaration);

  // A CModGain.
  std::unique_ptr<CAudioProcessBase> createProcess() const override;
};

}  // namespace qln

#pragma once

#include "Audio/CAudioProcessDefBaseInit.h"

namespace qln {

// The definition of the interpolator of a resampling stage (tag "audio:modInterpolator").
class CModInterpolatorDef : public CAudioProcessDefBaseInit {
 public:
  static constexpr const char* kTag = "audio:modInterpolator";

  static void declare(CClassDecl& declaration);

  // A CModInterpolator.
  std::unique_ptr<CAudioProcessBase> createProcess() const override;
};

}  // namespace qln

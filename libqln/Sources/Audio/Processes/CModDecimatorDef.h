#pragma once

#include "Audio/CAudioProcessDefBaseInit.h"

namespace qln {

// The definition of the decimator of a resampling stage (tag "audio:modDecimator").
class CModDecimatorDef : public CAudioProcessDefBaseInit {
 public:
  static constexpr const char* kTag = "audio:modDecimator";

  static void declare(CClassDecl& declaration);

  // A CModDecimator.
  std::unique_ptr<CAudioProcessBase> createProcess() const override;
};

}  // namespace qln

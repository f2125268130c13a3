#pragma once

#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModDef.h"

namespace qln {

// The definition of the decimator of a resampling stage (tag "audio:modDecimator").
class CModDecimatorDef : public CModDef<CModDecimator> {
 public:
  static constexpr const char* kTag = "audio:modDecimator";
};

}  // namespace qln

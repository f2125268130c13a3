#pragma once

#include "Audio/Processes/CModDef.h"
#include "Audio/Processes/CModInterpolator.h"

namespace qln {

// The definition of the interpolator of a resampling stage (tag "audio:modInterpolator").
class CModInterpolatorDef : public CModDef<CModInterpolator> {
 public:
  static constexpr const char* kTag = "audio:modInterpolator";
};

}  // namespace qln

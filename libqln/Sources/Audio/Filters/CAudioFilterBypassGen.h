#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

namespace qln {

// The generator of no filter (tag "audio:fltgen-bypass"): it produces no
// section, so the signal passes unchanged.
class CAudioFilterBypassGen : public CAudioFilterGen {
 public:
  static constexpr const char* kTag = "audio:fltgen-bypass";

  // [any thread]
  bool generate(const CAudioFilterGenParams& params, double sampleRate,
                CAudioFilterSectionList& sections) const noexcept override;
};

}  // namespace qln

#pragma once

#include <string>

#include "Core/CDataNode.h"

namespace qln::test {

// Definitions of composites around the product's resampler stages, bound as
// the chain binds them: "oversampling" (0..4, "Auto;1X;2X;4X;8X") and
// "host-oversampling-mode" (-3..3).

// A real parameter of one value over `min`..`max`, starting at `value`,
// neither stored nor global.
CDataNode realParam(const std::string& name, const char* min, const char* max,
                    const std::string& value);
// An upsampler (`up`) or downsampler bound to its composite's two
// oversampling parameters.
CDataNode resampler(const std::string& name, bool up);
// A composite with auto-linked children and the two oversampling
// parameters, "oversampling" starting at `mode`.
CDataNode composite(const std::string& name, const std::string& mode);
// The composite with an upsampler "up" and a downsampler "down" back to back.
CDataNode roundTrip(const std::string& name, const std::string& mode);

}  // namespace qln::test

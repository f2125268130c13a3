#pragma once

#include <cstdint>

#include "Audio/Filters/CAudioFilterGen.h"

namespace qln {

// First-order low- and high-pass filters (tag "audio:fltgen-lphp1"): one
// first-order section per call, or none for a frequency above half the
// sample rate. The pole is placed so that the low-pass is exactly 3 dB down
// at the frequency; the plain high-pass is then a little more than 3 dB down
// there, the high-pass with gain exactly 3 dB. Gain and bandwidth are unused.
class CAudioFilterLPHP1Gen : public CAudioFilterGen {
 public:
  static constexpr const char* kTag = "audio:fltgen-lphp1";

  static constexpr const char* kMsgInvalidType =
      "@qlnstr_CAudioFilterLPHP1Gen_init_InvalidType Invalid filter type '%1' specified.";

  // Values of `type`.
  enum CType : std::int32_t {
    kLowPass = 0,
    kHighPass = 1,
    kHighPassGain = 2,
    kTypeCount = 3,
  };

  static void declare(CClassDecl& declaration);
  CErrorPtr init() override;
  // [any thread]
  bool generate(const CAudioFilterGenParams& params, double sampleRate,
                CAudioFilterSectionList& sections) const noexcept override;

 private:
  std::int32_t type = kLowPass;
};

}  // namespace qln

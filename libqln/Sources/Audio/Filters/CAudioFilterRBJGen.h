#pragma once

#include <cstdint>

#include "Audio/Filters/CAudioFilterGen.h"

namespace qln {

// The biquads of R. Bristow-Johnson's "Cookbook formulae for audio EQ biquad
// filter coefficients" (tag "audio:fltgen-rbj"), types 0 to 8, and two
// further sections on the same terms: one second-order section per call.
// `bw` is a bandwidth in octaves unless `is-q` makes it the Q; `is-gain-q`
// takes the Q from the gain instead.
class CAudioFilterRBJGen : public CAudioFilterGen {
 public:
  static constexpr const char* kTag = "audio:fltgen-rbj";
  static constexpr const char* kAttrIsQ = "is-q";
  // Bandwidth without the cookbook's w0 / sin(w0) correction.
  static constexpr const char* kAttrIsType2 = "is-type2";
  // Low- and high-pass with the numerator negated (polarity inverted).
  static constexpr const char* kAttrIsInverted = "is-inverted";
  static constexpr const char* kAttrIsGainQ = "is-gain-q";

  static constexpr const char* kMsgInvalidType =
      "@qlnstr_CAudioFilterRBJGen_init_InvalidType Invalid filter type '%1' specified.";

  // Values of `type`.
  enum CType : std::int32_t {
    kLowPass = 0,
    kHighPass = 1,
    kBandPass = 2,       // 0 dB peak
    kBandPassGainQ = 3,  // peak gain Q
    kNotch = 4,
    kAllPass = 5,
    kPeaking = 6,
    kLowShelf = 7,
    kHighShelf = 8,
    kAllPassRadius = 9,  // pole radius `bw`
    kResonance = 10,     // unity at DC and Nyquist, 2Q at the frequency
    kTypeCount = 11,
  };

  static void declare(CClassDecl& declaration);
  CErrorPtr init() override;
  // [any thread]
  bool generate(const CAudioFilterGenParams& params, double sampleRate,
                CAudioFilterSectionList& sections) const noexcept override;

 private:
  double alphaOf(const CAudioFilterGenParams& params, double w0, double sinW0) const noexcept;
  CAudioFilterSection shelf(double gainRoot, double cosW0, double alpha) const noexcept;

  std::int32_t type = kLowPass;
  bool isQ = false;
  bool isType2 = false;
  bool isInverted = false;
  bool isGainQ = false;
};

}  // namespace qln

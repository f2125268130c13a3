#pragma once

#include <cstdint>

#include "Audio/Filters/CAudioFilterGen.h"

namespace qln {

// Second-order designs matched to their analog prototypes (tag
// "audio:fltgen-magnus"), after M. Vicanek, "Matched Second Order Digital
// Filters" (2016): the poles are the prototype's mapped by impulse
// invariance, and the numerator is chosen so that the magnitude equals the
// prototype's at DC, at the frequency and at Nyquist. Unlike the bilinear
// cookbook designs, the response is not squeezed towards Nyquist, so a band
// near the top of the range keeps its analog shape.
//
// The prototypes are the analog filters of the RBJ cookbook, with
// Q = 1 / (2 sinh(ln(2)/2 bw)) for a bandwidth `bw` in octaves and
// A = sqrt(gain):
//   0 low-pass   1 / (s^2 + s/Q + 1): 1 at DC, Q at the frequency.
//   1 peaking    (s^2 + s A/Q + 1) / (s^2 + s/(A Q) + 1): `gain` at the
//                frequency, 1 at DC; the product's "Peaking" filter.
//   2 high-pass  s^2 / (s^2 + s/Q + 1): Q at the frequency; the double zero
//                at DC is kept, so only that point is matched.
//   3 band-pass  (s/Q) / (s^2 + s/Q + 1): 1 at the frequency, 0 at DC.
//   4 low shelf  A (s^2 + s sqrt(A)/Q + A) / (A s^2 + s sqrt(A)/Q + 1):
//                `gain` at DC, sqrt(gain) at the frequency, 1 far above.
//   5 high shelf A (A s^2 + s sqrt(A)/Q + 1) / (s^2 + s sqrt(A)/Q + A): 1 at
//                DC, sqrt(gain) at the frequency, `gain` far above.
// Cuts of types 1, 4 and 5 are the exact inverses of the matching boosts
// (the prototypes are symmetric in dB), which keeps the match realisable
// for narrow cuts near Nyquist. A frequency outside 0 < f < fs/2, or a
// bandwidth or gain that is not positive, produces no section; frequencies
// within 0.01 % of the rate below Nyquist are designed at 0.4999 fs.
class CAudioFilterMagnusGen : public CAudioFilterGen {
 public:
  static constexpr const char* kTag = "audio:fltgen-magnus";

  static constexpr const char* kMsgInvalidType =
      "@qlnstr_CAudioFilterMagnusGen_init_InvalidType Invalid filter type '%1' specified.";

  // Values of `type`.
  enum CType : std::int32_t {
    kLowPass = 0,
    kPeaking = 1,
    kHighPass = 2,
    kBandPass = 3,
    kLowShelf = 4,
    kHighShelf = 5,
    kTypeCount = 6,
  };

  static void declare(CClassDecl& declaration);
  CErrorPtr init() override;
  // [any thread]
  bool generate(const CAudioFilterGenParams& params, double sampleRate,
                CAudioFilterSectionList& sections) const noexcept override;

 private:
  CAudioFilterSection design(double w0, double q, double gain) const noexcept;

  std::int32_t type = kPeaking;
};

}  // namespace qln

/*
 * Computes one biquad section per call from the cookbook formulas. init reads the type and four
 * flags. generate derives w0, its sine and cosine, sqrt(gain) and alpha, then picks the numerator
 * and denominator by `type`. alphaOf uses the flags to turn the bandwidth into alpha, and shelf
 * serves both shelf types from one formula.
 */
#include "Audio/Filters/CAudioFilterRBJGen.h"

#include <cmath>
#include <numbers>

namespace qln {

void CAudioFilterRBJGen::declare(CClassDecl& declaration) {
  CAudioFilterGen::declare(declaration);
  declaration.addAttr(kAttrType);
  declaration.addAttrs({kAttrIsQ, kAttrIsType2, kAttrIsInverted, kAttrIsGainQ}, std::string());
}

namespace {

// ln(2) / 2: the cookbook's bandwidth-in-octaves term.
constexpr double kHalfLn2 = 0.34657359027997264;

using CKind = CAudioFilterSection::CKind;

}  // namespace

CErrorPtr CAudioFilterRBJGen::init() {
  QLN_TRY(CAudioFilterGen::init());
  QLN_TRY(readType(kTypeCount, kMsgInvalidType, type));
  isQ = getAttrBool(kAttrIsQ);
  isType2 = getAttrBool(kAttrIsType2);
  isInverted = getAttrBool(kAttrIsInverted);
  isGainQ = getAttrBool(kAttrIsGainQ);
  return nullptr;
}

double CAudioFilterRBJGen::alphaOf(const CAudioFilterGenParams& params, double w0,
                                   double sinW0) const noexcept {
  // The flags are checked in this order: isGainQ wins over isQ, which wins over isType2. With none
  // set, the octave bandwidth is scaled by w0 / sin(w0).
  if (isGainQ) return sinW0 / (2.0 * params.gain);
  if (isQ) return sinW0 / (2.0 * params.bw);
  if (isType2) return sinW0 * std::sinh(kHalfLn2 * params.bw);
  return sinW0 * std::sinh(kHalfLn2 * params.bw * w0 / sinW0);
}

CAudioFilterSection CAudioFilterRBJGen::shelf(double gainRoot, double cosW0,
                                              double alpha) const noexcept {
  const double beta = 2.0 * std::sqrt(gainRoot) * alpha;
  const double up = gainRoot + 1.0;
  const double down = gainRoot - 1.0;
  // The high shelf is the low shelf with the sign of cos(w0) turned.
  const double c = type == kLowShelf ? cosW0 : -cosW0;
  // `sign` flips b1 and a1 for the high shelf. With gain 1 (gainRoot 1, down 0), b equals a, which
  // gives a flat response.
  const double sign = type == kLowShelf ? 1.0 : -1.0;
  return {gainRoot * (up - down * c + beta), sign * 2.0 * gainRoot * (down - up * c),
          gainRoot * (up - down * c - beta), up + down * c + beta,
          -sign * 2.0 * (down + up * c),     up + down * c - beta,
          CAudioFilterSection::kGeneral};
}

bool CAudioFilterRBJGen::generate(const CAudioFilterGenParams& params, double sampleRate,
                                  CAudioFilterSectionList& sections) const noexcept {
  const double w0 = 2.0 * std::numbers::pi * params.freq / sampleRate;
  const double s = std::sin(w0);
  const double c = std::cos(w0);
  const double gainRoot = std::sqrt(params.gain);
  const double alpha = alphaOf(params, w0, s);
  // The denominator that most types share.
  const auto overPoles = [c, alpha](double b0, double b1, double b2, CKind kind) {
    return CAudioFilterSection{b0, b1, b2, 1.0 + alpha, -2.0 * c, 1.0 - alpha, kind};
  };
  // isInverted negates only the low-pass and high-pass numerators; every other type ignores it.
  const double invert = isInverted ? -1.0 : 1.0;
  const double lowPass = invert * (1.0 - c);
  const double highPass = invert * (1.0 + c);
  switch (type) {
    case kLowPass:
      return sections.add(overPoles(lowPass / 2.0, lowPass, lowPass / 2.0, CKind::kLowPass));
    case kHighPass:
      return sections.add(overPoles(highPass / 2.0, -highPass, highPass / 2.0, CKind::kHighPass));
    case kBandPass:
      return sections.add(overPoles(alpha, 0.0, -alpha, CKind::kBandPass));
    case kBandPassGainQ:
      // The gain at w0 is sin(w0) / (2 alpha), which equals Q when alpha is sin(w0) / (2 Q).
      return sections.add(overPoles(s / 2.0, 0.0, -s / 2.0, CKind::kBandPass));
    case kNotch:
      return sections.add(overPoles(1.0, -2.0 * c, 1.0, CKind::kNotch));
    case kAllPass:
      return sections.add(overPoles(1.0 - alpha, -2.0 * c, 1.0 + alpha, CKind::kGeneral));
    case kPeaking:
      return sections.add({1.0 + alpha * gainRoot, -2.0 * c, 1.0 - alpha * gainRoot,
                           1.0 + alpha / gainRoot, -2.0 * c, 1.0 - alpha / gainRoot,
                           CKind::kGeneral});
    case kLowShelf:
    case kHighShelf:
      return sections.add(shelf(gainRoot, c, alpha));
    case kAllPassRadius: {
      // Here bw is the pole radius r: poles at r e^(±j w0), and a mirrored numerator, so the
      // magnitude is 1 at every frequency. alpha is unused.
      const double r = params.bw;
      return sections.add({r * r, -2.0 * r * c, 1.0, 1.0, -2.0 * r * c, r * r, CKind::kGeneral});
    }
    default:  // kResonance
      // readType keeps `type` below kTypeCount, so only kResonance reaches this branch.
      return sections.add(overPoles(-c, 2.0, -c, CKind::kGeneral));
  }
}

}  // namespace qln

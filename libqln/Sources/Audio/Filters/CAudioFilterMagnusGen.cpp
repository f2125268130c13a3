#include "Audio/Filters/CAudioFilterMagnusGen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qln {

void CAudioFilterMagnusGen::declare(CClassDecl& declaration) {
  CAudioFilterGen::declare(declaration);
  declaration.addAttr(kAttrType);
}

namespace {

// ln(2) / 2: turns a bandwidth in octaves into a Q.
constexpr double kHalfLn2 = 0.34657359027997264;
// The highest design frequency, as a fraction of the sample rate: nearer to
// Nyquist the match divides by a vanishing sin^2(w0).
constexpr double kMaxDesignFraction = 0.4999;

double square(double value) {
  return value * value;
}

// An analog second-order filter in s normalised to the filter's frequency:
// (n2 s^2 + n1 s + n0) / (d2 s^2 + d1 s + d0).
struct CPrototype {
  double n2, n1, n0, d2, d1, d0;

  // |H(jx)|^2, x being the frequency relative to the filter's.
  double magnitude2(double x) const {
    const double x2 = x * x;
    return (square(n0 - n2 * x2) + square(n1 * x)) / (square(d0 - d2 * x2) + square(d1 * x));
  }
};

// For a polynomial p0 + p1 z^-1 + p2 z^-2, |P(e^jw)|^2 is
// atDc phi0 + atNyquist phi1 + cross phi2 with atDc = (p0 + p1 + p2)^2,
// atNyquist = (p0 - p1 + p2)^2, cross = -4 p0 p2, phi1 = sin^2(w/2),
// phi0 = 1 - phi1 and phi2 = 4 phi0 phi1 (Vicanek, section 2).
struct CSquaredForm {
  double atDc, atNyquist, cross;

  double at(double w) const {
    const double phi1 = square(std::sin(w / 2.0));
    const double phi0 = 1.0 - phi1;
    return atDc * phi0 + atNyquist * phi1 + cross * 4.0 * phi0 * phi1;
  }
};

struct CPoles {
  double a1, a2;

  CSquaredForm squaredForm() const {
    return {square(1.0 + a1 + a2), square(1.0 - a1 + a2), -4.0 * a2};
  }
};

// The prototype's poles at the filter frequency w0 (radians per sample),
// mapped by impulse invariance, z = e^s.
CPoles matchedPoles(const CPrototype& prototype, double w0) {
  const double wp = w0 * std::sqrt(prototype.d0 / prototype.d2);
  const double zeta = prototype.d1 / (2.0 * std::sqrt(prototype.d0 * prototype.d2));
  const double decay = std::exp(-zeta * wp);
  // Complex poles below critical damping, two real ones above it.
  const double a1 = zeta <= 1.0 ? -2.0 * decay * std::cos(wp * std::sqrt(1.0 - zeta * zeta))
                                : -2.0 * decay * std::cosh(wp * std::sqrt(zeta * zeta - 1.0));
  return {a1, decay * decay};
}

// The section whose magnitude equals the prototype's at DC, at w0 and at
// Nyquist, with the zeros inside the unit circle.
CAudioFilterSection matchedSection(const CPrototype& prototype, double w0) {
  const CPoles poles = matchedPoles(prototype, w0);
  const CSquaredForm den = poles.squaredForm();
  const double phi1 = square(std::sin(w0 / 2.0));
  const double phi0 = 1.0 - phi1;
  CSquaredForm num{prototype.magnitude2(0.0) * den.atDc,
                   prototype.magnitude2(std::numbers::pi / w0) * den.atNyquist, 0.0};
  num.cross = (prototype.magnitude2(1.0) * den.at(w0) - num.atDc * phi0 - num.atNyquist * phi1) /
              (4.0 * phi0 * phi1);
  const double sumDc = std::sqrt(num.atDc);
  const double sumNyquist = std::sqrt(num.atNyquist);
  const double outer = (sumDc + sumNyquist) / 2.0;  // b0 + b2
  // b0 and b2 are the roots of t^2 - outer t - cross/4; the larger one as b0
  // keeps the zeros inside. The discriminant is positive for every boost of
  // these prototypes; the clamp only absorbs rounding.
  const double b0 = (outer + std::sqrt(std::max(outer * outer + num.cross, 0.0))) / 2.0;
  return {b0,       (sumDc - sumNyquist) / 2.0,   outer - b0, 1.0, poles.a1,
          poles.a2, CAudioFilterSection::kGeneral};
}

// The high-pass keeps the prototype's double zero at DC, (1 - z^-1)^2, and
// matches at w0 alone (Vicanek's high-pass).
CAudioFilterSection matchedHighPass(double w0, double q) {
  const CPoles poles = matchedPoles({1.0, 0.0, 0.0, 1.0, 1.0 / q, 1.0}, w0);
  const double phi1 = square(std::sin(w0 / 2.0));
  const double b0 = q * std::sqrt(poles.squaredForm().at(w0)) / (4.0 * phi1);
  return {b0, -2.0 * b0, b0, 1.0, poles.a1, poles.a2, CAudioFilterSection::kHighPass};
}

CPrototype peakingBoost(double gain, double q) {
  const double root = std::sqrt(gain);
  return {1.0, root / q, 1.0, 1.0, 1.0 / (root * q), 1.0};
}

CPrototype lowShelfBoost(double gain, double q) {
  const double root = std::sqrt(gain);
  const double slope = std::sqrt(root) / q;
  return {root, root * slope, gain, root, slope, 1.0};
}

// 1 / H, scaled by `factor`.
CAudioFilterSection inverse(const CAudioFilterSection& section, double factor) {
  return {factor * section.a0, factor * section.a1, factor * section.a2,          section.b0,
          section.b1,          section.b2,          CAudioFilterSection::kGeneral};
}

CAudioFilterSection scaled(CAudioFilterSection section, double factor) {
  section.b0 *= factor;
  section.b1 *= factor;
  section.b2 *= factor;
  return section;
}

}  // namespace

CErrorPtr CAudioFilterMagnusGen::init() {
  QLN_TRY(CAudioFilterGen::init());
  QLN_TRY(readType(kTypeCount, kMsgInvalidType, type));
  return nullptr;
}

CAudioFilterSection CAudioFilterMagnusGen::design(double w0, double q, double gain) const noexcept {
  const bool boost = gain >= 1.0;
  switch (type) {
    case kLowPass:
      return matchedSection({0.0, 0.0, 1.0, 1.0, 1.0 / q, 1.0}, w0);
    case kPeaking:
      if (boost) return matchedSection(peakingBoost(gain, q), w0);
      return inverse(matchedSection(peakingBoost(1.0 / gain, q), w0), 1.0);
    case kHighPass:
      return matchedHighPass(w0, q);
    case kBandPass:
      return matchedSection({0.0, 1.0 / q, 0.0, 1.0, 1.0 / q, 1.0}, w0);
    case kLowShelf:
      if (boost) return matchedSection(lowShelfBoost(gain, q), w0);
      return inverse(matchedSection(lowShelfBoost(1.0 / gain, q), w0), 1.0);
    default:  // kHighShelf: gain / (low shelf of the same gain)
      if (boost) return inverse(matchedSection(lowShelfBoost(gain, q), w0), gain);
      return scaled(matchedSection(lowShelfBoost(1.0 / gain, q), w0), gain);
  }
}

bool CAudioFilterMagnusGen::generate(const CAudioFilterGenParams& params, double sampleRate,
                                     CAudioFilterSectionList& sections) const noexcept {
  const bool valid =
      params.freq > 0.0 && 2.0 * params.freq < sampleRate && params.bw > 0.0 && params.gain > 0.0;
  if (!valid) return true;
  const double freq = std::min(params.freq, kMaxDesignFraction * sampleRate);
  const double w0 = 2.0 * std::numbers::pi * freq / sampleRate;
  const double q = 1.0 / (2.0 * std::sinh(kHalfLn2 * params.bw));
  return sections.add(design(w0, q, params.gain));
}

}  // namespace qln

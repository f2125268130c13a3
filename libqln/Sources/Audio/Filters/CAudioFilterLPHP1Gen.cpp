#include "Audio/Filters/CAudioFilterLPHP1Gen.h"

#include <cmath>
#include <numbers>

namespace qln {

void CAudioFilterLPHP1Gen::declare(CClassDecl& declaration) {
  CAudioFilterGen::declare(declaration);
  declaration.addAttr(kAttrType);
}

namespace {

// 10^(-3/20): exactly -3 dB.
constexpr double kMinus3dB = 0.7079457843841379;

}  // namespace

CErrorPtr CAudioFilterLPHP1Gen::init() {
  QLN_TRY(CAudioFilterGen::init());
  QLN_TRY(readType(kTypeCount, kMsgInvalidType, type));
  return nullptr;
}

bool CAudioFilterLPHP1Gen::generate(const CAudioFilterGenParams& params, double sampleRate,
                                    CAudioFilterSectionList& sections) const noexcept {
  if (2.0 * params.freq > sampleRate) return true;
  const double w = 2.0 * std::numbers::pi * params.freq / sampleRate;
  // 1 - cos(w), written so that it keeps its precision at a few hertz.
  const double d = 2.0 * std::sin(w / 2.0) * std::sin(w / 2.0);
  // The root inside the unit circle of a^2 - 2ka + 1 = 0 with k = 2 - cos(w),
  // which puts the low-pass's half-power point at w; k^2 - 1 = d (2 + d).
  const double a = 1.0 + d - std::sqrt(d * (2.0 + d));
  switch (type) {
    case kLowPass:
      return sections.add(
          {1.0 - a, 0.0, 0.0, 1.0, -a, 0.0, CAudioFilterSection::kFirstOrderLowPass});
    case kHighPass:
      return sections.add({a, -a, 0.0, 1.0, -a, 0.0, CAudioFilterSection::kFirstOrderHighPass});
    default: {  // kHighPassGain
      const double s = std::sin(w);
      const double c = 1.0 - d;
      const double num = a * a * (d * d + s * s);
      const double den = (1.0 - a * c) * (1.0 - a * c) + (a * s) * (a * s);
      const double g = kMinus3dB / std::sqrt(num / den);
      return sections.add(
          {g * a, -g * a, 0.0, 1.0, -a, 0.0, CAudioFilterSection::kFirstOrderHighPassGain});
    }
  }
}

}  // namespace qln

#pragma once

#include <algorithm>
#include <cmath>

#include "Audio/Processes/CModKorenCoefficients.h"

namespace qln::test {

// The triode written out plainly from the model, for tests to compare the
// kernel and the module against.
struct KorenFormula {
  using K = CModKorenCoefficients;
  using CSlots = K::CSlotValues;

  // The inverted current law as written (exp(z) - 1 taken as expm1(z), which
  // keeps its digits for small z), good where exp(kP E / vp) does not
  // overflow: E = (Ip kG1)^(1/x), grid = (log(exp(kP E / Vp) - 1) / kP - 1 /
  // mu) sqrt(Vp^2 + kVB).
  static double grid(const CSlots& s, double vp, double ip) {
    const double e = std::pow(ip * s[K::kSlotKG1], 1.0 / s[K::kSlotX]);
    const double a = std::log(std::expm1(s[K::kSlotKP] * e / vp));
    return (a / s[K::kSlotKP] - 1.0 / s[K::kSlotMu]) * std::sqrt(vp * vp + s[K::kSlotKVB]);
  }

  // One output sample for port samples a and b, step by step.
  static double output(const CSlots& s, double a, double b) {
    double r = std::sqrt(a * a + b * b) + 1e-20;
    if (std::round(s[K::kSlotMode]) != 0.0) r = std::max(1.0, r);
    const double i0 = (s[K::kSlotImin] + s[K::kSlotImax]) * 0.5 * 0.001;
    const double ia = (s[K::kSlotImax] - s[K::kSlotImin]) * 0.45 * 0.001 * s[K::kSlotCurrent];
    const double va = s[K::kSlotMu] * s[K::kSlotVgain] * s[K::kSlotVoltage];
    const double scale = -s[K::kSlotMult] / (s[K::kSlotVgain] * s[K::kSlotVoltage]);
    const double vp = s[K::kSlotVbias] + a * va / r;
    const double ip = i0 + b * ia / r;
    const auto guarded = [](double current) { return current <= 0.0 ? 1e-10 : current; };
    return r * scale * (grid(s, vp, guarded(ip)) - grid(s, s[K::kSlotVbias], guarded(i0)));
  }
};

}  // namespace qln::test

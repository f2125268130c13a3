#pragma once

#include <cstdint>

namespace qln {

// One filter section: (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2),
// as a generator writes it (not normalised). The kind promises a form of the
// numerator, so that a filter can run a kernel that skips the redundant
// coefficients; first-order kinds leave b2 and a2 at zero.
struct CAudioFilterSection {
  enum CKind : std::int32_t {
    kGeneral = 0,
    kLowPass = 1,                 // b2 = b0, b1 = 2 b0
    kHighPass = 2,                // b2 = b0, b1 = -2 b0
    kBandPass = 3,                // b1 = 0, b2 = -b0
    kNotch = 4,                   // b2 = b0
    kFirstOrderLowPass = 5,       // b0 / (a0 + a1 z^-1)
    kFirstOrderHighPass = 6,      // b0 (1 - z^-1) / (a0 + a1 z^-1)
    kFirstOrderHighPassGain = 7,  // as kFirstOrderHighPass, with a gain folded into b0
  };

  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a0 = 1.0;
  double a1 = 0.0;
  double a2 = 0.0;
  CKind kind = kGeneral;
};

}  // namespace qln

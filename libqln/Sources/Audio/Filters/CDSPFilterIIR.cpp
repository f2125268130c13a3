/*
 * Runs a channel's cascade over a buffer. setSections divides each section by a0 and seeds history
 * for added sections. process runs the sections two at a time through runPair, and a last odd one
 * through runSingle, then flushes tiny state. visitForm turns a section's kind into a compile-time
 * form type, so each kind, and each pair of kinds, gets its own loop whose numerator reads only
 * the coefficients that kind needs.
 */
#include "Audio/Filters/CDSPFilterIIR.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace qln {

namespace {

// The numerator forms of the section kinds: each sums the inputs as its form
// allows, from the coefficients `k` normalised by a0.
struct CGeneralForm {
  static constexpr bool kSecondOrder = true;
  static double forward(const auto& k, double x, double x1, double x2) {
    return k.b0 * x + k.b1 * x1 + k.b2 * x2;
  }
};
struct CLowPassForm {
  static constexpr bool kSecondOrder = true;
  static double forward(const auto& k, double x, double x1, double x2) {
    // b2 = b0 and b1 = 2 b0 let one multiply by b0 serve all three taps.
    return k.b0 * ((x + x2) + 2.0 * x1);
  }
};
struct CHighPassForm {
  static constexpr bool kSecondOrder = true;
  static double forward(const auto& k, double x, double x1, double x2) {
    return k.b0 * ((x + x2) - 2.0 * x1);
  }
};
struct CBandPassForm {
  static constexpr bool kSecondOrder = true;
  // b1 = 0 and b2 = -b0, so the middle input drops out and one multiply remains.
  static double forward(const auto& k, double x, double, double x2) { return k.b0 * (x - x2); }
};
struct CNotchForm {
  static constexpr bool kSecondOrder = true;
  static double forward(const auto& k, double x, double x1, double x2) {
    // b2 = b0 lets the outer taps share a multiply; b1 keeps its own.
    return k.b0 * (x + x2) + k.b1 * x1;
  }
};
struct CFirstOrderLowPassForm {
  static constexpr bool kSecondOrder = false;
  static double forward(const auto& k, double x, double, double) { return k.b0 * x; }
};
// Also the high-pass with gain, whose gain is folded into b0.
struct CFirstOrderHighPassForm {
  static constexpr bool kSecondOrder = false;
  // Only b0 and the difference of the two latest inputs; b1 is never read.
  static double forward(const auto& k, double x, double x1, double) { return k.b0 * (x - x1); }
};

// One output sample. The previous output enters last, so only one multiply
// and one subtract lie on the sample-to-sample recursion.
template <class TForm>
double step(const auto& k, double x, double x1, double x2, double y1, double y2) {
  const double sum = TForm::forward(k, x, x1, x2);
  // First-order forms skip a2, which their kinds leave at zero, so y2 costs nothing.
  if constexpr (TForm::kSecondOrder) {
    return sum - k.a2 * y2 - k.a1 * y1;
  } else {
    return sum - k.a1 * y1;
  }
}

// Calls `visitor` with the form of `kind`, so that each kind's loop is
// compiled on its own.
template <class TVisitor>
void visitForm(CAudioFilterSection::CKind kind, TVisitor&& visitor) {
  switch (kind) {
    case CAudioFilterSection::kGeneral:
      visitor(CGeneralForm());
      break;
    case CAudioFilterSection::kLowPass:
      visitor(CLowPassForm());
      break;
    case CAudioFilterSection::kHighPass:
      visitor(CHighPassForm());
      break;
    case CAudioFilterSection::kBandPass:
      visitor(CBandPassForm());
      break;
    case CAudioFilterSection::kNotch:
      visitor(CNotchForm());
      break;
    case CAudioFilterSection::kFirstOrderLowPass:
      visitor(CFirstOrderLowPassForm());
      break;
    case CAudioFilterSection::kFirstOrderHighPass:
    case CAudioFilterSection::kFirstOrderHighPassGain:
      visitor(CFirstOrderHighPassForm());
      break;
  }
}

}  // namespace

void CDSPFilterIIR::setSections(const CAudioFilterSectionList& sections) noexcept {
  int taken = 0;
  for (const CAudioFilterSection& section : sections) {
    assert(section.a0 != 0.0 && "filter section with a0 = 0");
    // With the assert compiled out, the section is dropped and each later section moves up one
    // slot.
    if (section.a0 == 0.0) continue;
    const double scale = 1.0 / section.a0;
    coeffs[taken] = {section.kind,       section.b0 * scale, section.b1 * scale,
                     section.b2 * scale, section.a1 * scale, section.a2 * scale};
    ++taken;
  }
  // Only slots beyond the old count are seeded; slots that stay keep their history even if their
  // coefficients changed. Example: going from 2 to 3 sections sets slot 2's x1, x2 to slot 1's y1,
  // y2, with its own outputs at 0.
  for (int i = activeCount; i < taken; ++i) {
    // What an added section has been fed is what its predecessor gave.
    histories[i] = i == 0 ? CHistory() : CHistory{histories[i - 1].y1, histories[i - 1].y2};
  }
  activeCount = taken;
}

void CDSPFilterIIR::reset() noexcept {
  histories.fill(CHistory());
}

void CDSPFilterIIR::process(const double* in, double* out, std::int32_t count) noexcept {
  if (activeCount == 0) {
    // In place, the buffer already holds the input.
    if (in != out) std::copy(in, in + count, out);
    return;
  }
  const double* source = in;
  int i = 0;
  // Example: five sections run as pairs (0,1) and (2,3), then 4 alone through runSingle.
  for (; i + 1 < activeCount; i += 2) {
    runPair(i, source, out, count);
    // After the first pass the signal lives in `out`, so every later pass works in place.
    source = out;
  }
  if (i < activeCount) runSingle(i, source, out, count);
  // Once per block rather than per sample, which keeps the check off the inner loop.
  for (int j = 0; j < activeCount; ++j) flushTiny(histories[j]);
}

void CDSPFilterIIR::runSingle(int index, const double* in, double* out,
                              std::int32_t count) noexcept {
  const CCoeffs& section = coeffs[index];
  CHistory& history = histories[index];
  visitForm(section.kind, [&](auto form) {
    using TForm = decltype(form);
    // State is held in locals for the loop and written back once at the end.
    double x1 = history.x1, x2 = history.x2, y1 = history.y1, y2 = history.y2;
    for (std::int32_t n = 0; n < count; ++n) {
      const double x = in[n];
      const double y = step<TForm>(section, x, x1, x2, y1, y2);
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      out[n] = y;
    }
    history = {x1, x2, y1, y2};
  });
}

void CDSPFilterIIR::runPair(int index, const double* in, double* out, std::int32_t count) noexcept {
  const CCoeffs& section = coeffs[index];
  const CCoeffs& next = coeffs[index + 1];
  CHistory& first = histories[index];
  CHistory& second = histories[index + 1];
  // Sample by sample through both sections, so that the processor overlaps
  // their two recursions; the first's output history is the second's input.
  visitForm(section.kind, [&](auto firstForm) {
    visitForm(next.kind, [&](auto secondForm) {
      using TFirst = decltype(firstForm);
      using TSecond = decltype(secondForm);
      double x1 = first.x1, x2 = first.x2, y1 = first.y1, y2 = first.y2;
      // The second section's input history is the first's output history, so only its own outputs
      // are loaded.
      double u1 = second.y1, u2 = second.y2;
      for (std::int32_t n = 0; n < count; ++n) {
        const double x = in[n];
        const double y = step<TFirst>(section, x, x1, x2, y1, y2);
        // The second's x1, x2 are the first's y1, y2 before they shift, i.e. the first's last two
        // outputs, which were the second's last two inputs.
        const double u = step<TSecond>(next, y, y1, y2, u1, u2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        u2 = u1;
        u1 = u;
        out[n] = u;
      }
      first = {x1, x2, y1, y2};
      // Stored in full so that a later runSingle of this slot, or setSections seeding the next
      // slot, finds a complete history.
      second = {y1, y2, u1, u2};
    });
  });
}

void CDSPFilterIIR::flushTiny(CHistory& history) noexcept {
  for (double* value : {&history.x1, &history.x2, &history.y1, &history.y2}) {
    // Inputs are flushed as well as outputs, since both enter the next block's first samples.
    if (std::fabs(*value) < kDenormalFloor) *value = 0.0;
  }
}

}  // namespace qln

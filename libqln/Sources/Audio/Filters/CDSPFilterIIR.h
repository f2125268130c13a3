#pragma once

#include <array>
#include <cstdint>

#include "Audio/Filters/CAudioFilterSectionList.h"

namespace qln {

// One channel's cascade of filter sections, each in direct form I. Direct
// form I keeps the signal's own history rather than filter-shaped state, so
// new coefficients take over that history without a jump, and the kernels of
// the section kinds can combine the inputs before multiplying. Sections run
// in pairs over the whole buffer, sample by sample within a pair with all
// state in registers, so that the two recursions overlap.
//
// Denormals: the wrapper sets flush-to-zero for the audio thread; in addition
// each block ends by zeroing state below kDenormalFloor, so a slowly decaying
// tail (the 7 Hz high-pass after the signal stops) never reaches the
// denormal range even where flush-to-zero is not set.
class CDSPFilterIIR {
 public:
  // About -600 dB: far below any signal, far above the denormal range.
  static constexpr double kDenormalFloor = 1e-30;

  // Takes the coefficients of `sections`, normalised by a0 here rather than
  // per sample. The history of sections that stay is kept, so a changed
  // setting continues without a click; an added section starts with no
  // output of its own, its input history being its predecessor's output. A
  // section with a0 = 0 is degenerate and left out. [audio thread]
  void setSections(const CAudioFilterSectionList& sections) noexcept;
  // Clears the history of every section. [audio thread]
  void reset() noexcept;
  // Runs the sections in series over `count` samples; `in` and `out` may be
  // the same buffer. Without sections the input is copied. [audio thread]
  void process(const double* in, double* out, std::int32_t count) noexcept;

  int sectionCount() const noexcept { return activeCount; }

 private:
  static constexpr int kCapacity = CAudioFilterSectionList::kCapacity;

  // The coefficients divided by a0, so a0 is 1.
  struct CCoeffs {
    CAudioFilterSection::CKind kind = CAudioFilterSection::kGeneral;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  };
  // The last two inputs and outputs.
  struct CHistory {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  };

  // Runs section `index` alone over the buffer.
  void runSingle(int index, const double* in, double* out, std::int32_t count) noexcept;
  // Runs sections `index` and `index` + 1 together over the buffer.
  void runPair(int index, const double* in, double* out, std::int32_t count) noexcept;
  static void flushTiny(CHistory& history) noexcept;

  std::array<CCoeffs, kCapacity> coeffs{};
  std::array<CHistory, kCapacity> histories{};
  int activeCount = 0;
};

}  // namespace qln

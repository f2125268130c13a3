#pragma once

#include <cstdint>

#include "Audio/CAudioModule.h"
#include "Audio/Filters/CDSPFilterIIR.h"

namespace qln {

class CAudioFilterGenArray;
class CAudioFilterSectionList;

// One channel (and stack copy) of the IIR filter process: the generator that
// the rounded `index` slot picks from the definition's array designs the
// sections for `freq`, `gain` and `bw` at the module's sample rate, and they
// run in series. An index that designs nothing (the array's bypass item, an
// index without an item, a missing array) hands the input on unchanged.
//
// Design frequencies are capped at kMaxDesignFraction of the sample rate. At
// half the sample rate sin(w0) is 0 and the cookbook designs divide by it
// (their octave-bandwidth term w0 / sin(w0) grows without bound as w0 nears
// pi); above it the design aliases. A frequency at or above the cap is
// designed at the cap, so such a setting gives the filter nearest to what
// was asked for, and its output stays finite (the first-order generators,
// which design nothing above half the rate, also design at the cap). A design that still comes out
// non-finite (a zero frequency, an extreme bandwidth) is replaced by no
// sections, so the filter passes its input rather than produce NaN.
class CModFilterIIRModule : public CAudioModule {
 public:
  static constexpr std::int32_t kSlotIndex = 0;
  // Hertz.
  static constexpr std::int32_t kSlotFreq = 1;
  // Linear factor.
  static constexpr std::int32_t kSlotGain = 2;
  // Octaves, or Q for generators told so.
  static constexpr std::int32_t kSlotBw = 3;
  static constexpr std::int32_t kParamSlotCount = 4;

  // 0.49 keeps w0 / sin(w0) below 50, so the octave bandwidths of the
  // parameters' range (up to 6) still give a finite cookbook alpha, while
  // every equaliser frequency up to 20 kHz at 44.1 kHz (0.4535) is designed
  // where it was asked for.
  static constexpr double kMaxDesignFraction = 0.49;

  // Takes the definition's array (a CModFilterIIRDef's). [host main thread]
  CErrorPtr init(const CAudioProcessDefBase& definition) override;
  // Clears the filter's history; allocates nothing. [host main thread], and
  // [audio thread] on the spare module of a crossfade.
  void prepare(const CAudioModuleSetup& setup) override;
  // Designs the sections for the slots' values and takes them, keeping the
  // history of sections that stay; allocates nothing. [audio thread]
  void updateParams() override;

  // 0 while no section runs. [audio thread]
  std::int32_t passPort() const noexcept;
  // [audio thread]
  void process(const CAudioModuleIO& io) noexcept;

  int sectionCount() const noexcept { return filter.sectionCount(); }

 private:
  // False when the design cannot be used (no room, or a coefficient that is
  // not finite or an a0 of 0).
  bool design(CAudioFilterSectionList& sections) const noexcept;

  const CAudioFilterGenArray* genArray = nullptr;
  CDSPFilterIIR filter;
};

}  // namespace qln

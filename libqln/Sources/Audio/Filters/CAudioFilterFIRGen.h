#pragma once

#include <cstddef>
#include <span>

#include "Audio/Filters/CAudioFilterGen.h"

namespace qln {

// The inputs of a FIR generator, named as the FIR filter's parameters name
// them. Each generator reads those it needs.
struct CAudioFilterFIRParams {
  double length = 0.05;    // seconds
  double freq = 11025.0;   // hertz, cutoff of a low-pass
  double beta = 18.0;      // Kaiser window shape of a low-pass
  bool fixedRate = false;  // low-pass designed at its reference rate, not the run rate
};

// A linear-phase FIR design: an impulse response of odd length whose centre
// is the middle tap, so its delay is exactly the half-length in samples.
// Long responses are designed off the audio thread: the caller asks for the
// length first, holds storage of that size and has the taps written into it.
// Parameters that give no design (a sample rate, length or frequency that is
// not positive and finite) give a single zero tap.
class CAudioFilterFIRGen : public CAudioFilterGen {
 public:
  // The half-width beyond which a design is shortened: above any half-length
  // the parameter ranges give at a low-pass's reference rate (6.1 million at
  // 20 Hz and 500 ms) or to the Hilbert filter up to 1.6 MHz (400 000), and
  // small enough that the taps (128 MiB) can be held at all.
  static constexpr double kMaxHalfWidth = 8388608.0;  // 2^23

  // A response is no set of sections: appends nothing. [any thread]
  bool generate(const CAudioFilterGenParams& params, double sampleRate,
                CAudioFilterSectionList& sections) const noexcept final;

  // The number of taps (odd, at least 1) of the response for `params` at
  // `sampleRate` (Hz). [any thread]
  std::size_t responseLength(const CAudioFilterFIRParams& params, double sampleRate) const noexcept;

  // Writes the response into `taps`, which must hold exactly
  // responseLength(params, sampleRate) entries; false, leaving them as they
  // were, otherwise. Never allocates; takes time in proportion to the length.
  // [any thread], on an initialised tree.
  bool generateResponse(const CAudioFilterFIRParams& params, double sampleRate,
                        std::span<double> taps) const noexcept;

 protected:
  // The real half-width h of the design, of which the response keeps the
  // floor(h) taps either side of the centre; NaN or negative for no design.
  virtual double halfWidth(const CAudioFilterFIRParams& params,
                           double sampleRate) const noexcept = 0;

  // Fills `taps` (2 floor(h) + 1 of them) for a usable half-width `h`
  // (finite, 0 to kMaxHalfWidth) and a positive, finite sample rate.
  virtual void design(const CAudioFilterFIRParams& params, double sampleRate, double h,
                      std::span<double> taps) const noexcept = 0;

 private:
  // halfWidth limited to kMaxHalfWidth; negative for no design.
  double usableHalfWidth(const CAudioFilterFIRParams& params, double sampleRate) const noexcept;
};

}  // namespace qln

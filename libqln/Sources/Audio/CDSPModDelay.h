#pragma once

#include <cstdint>

#include "Audio/CDSPModDelayBase.h"

namespace qln {

// A whole-sample delay line whose amount can change while it runs, as the
// process graph uses it to time-align the inputs of a process.
//
// A change of the amount is a crossfade from the old tap to the new one over
// N = round(0.015 x sample rate) samples (halves away from zero, at least 1),
// starting with the first sample processed after the change. Output sample k
// of the crossfade (k = 0..N-1) is old + g(k) x (new - old) with the half
// cosine g(k) = (1 - cos(pi (k + 1) / (N + 1))) / 2, so exactly N samples lie
// strictly between the two taps and the slope is zero at both ends.
//
// An amount set while a crossfade runs waits until that crossfade ends and
// then starts its own from the tap just reached; only the latest such amount
// is kept. So the output never steps, and it settles within 2 N samples of
// the last change. An amount set before the first process() after prepare()
// applies at once, as there is no output yet to fade from.
//
// Amounts are clamped to 0..maxDelay(). Before prepare(), or when prepare()
// could not allocate (the error is written to the debug log), the maximum is
// 0 and process() copies its input.
class CDSPModDelay : public CDSPModDelayBase {
 public:
  // Crossfade length in milliseconds of sample time.
  static constexpr double kFadeMilliseconds = 15.0;

  // [host main thread] Allocates for delays up to maxDelay samples; resets:
  // clears the history, ends any crossfade and keeps the amount (clamped to
  // the new maximum).
  void prepare(double sampleRate, std::int32_t maxDelay);
  // [audio thread] Takes a new sample rate (the crossfade length follows it)
  // and starts from rest as reset() does.
  void changeSampleRate(double sampleRate) noexcept;
  // [audio thread] Clears the history and ends any crossfade; the next
  // amount set applies at once, as after prepare().
  void reset() noexcept;
  // [audio thread] A new delay amount in samples; a change is crossfaded.
  void setDelay(std::int32_t samples) noexcept;
  // The amount last set (clamped), which the output reaches when any
  // crossfade has ended. [audio thread]
  std::int32_t delay() const noexcept { return requested; }
  // [audio thread] in and out may be the same buffer.
  void process(const double* in, double* out, std::int32_t count) noexcept;

 private:
  // Crossfade length for a sample rate in hertz.
  static std::int32_t fadeLengthFor(double sampleRate) noexcept;
  void setFadeLength(double sampleRate) noexcept;

  void renderBlock(double* out, std::int32_t count) noexcept;
  void beginFade() noexcept;
  // Mixes up to count - first samples of the running crossfade into out from
  // index first; returns how many it mixed.
  std::int32_t mixFade(double* out, std::int32_t first, std::int32_t count) noexcept;

  std::int32_t requested = 0;
  // The tap the output is on, or is fading to.
  std::int32_t tap = 0;
  // The tap a running crossfade fades from.
  std::int32_t fadeFrom = 0;
  std::int32_t fadeLength = 1;
  // Samples left in the running crossfade; 0 when none runs.
  std::int32_t fadeLeft = 0;
  // cos((k + 1) w) for the next crossfade sample k, w = pi / (N + 1), and
  // cos(k w) before it, stepped with twiceCosW = 2 cos(w).
  double cosine = 0.0;
  double cosinePrevious = 0.0;
  double twiceCosW = 0.0;
  bool started = false;
};

}  // namespace qln

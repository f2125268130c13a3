/*
 * Runs the delay line one internal block at a time: each block is written into the ring first and
 * then read out, either from a single tap or as a half-cosine crossfade from the old tap to the
 * new one. setDelay only records the requested amount. renderBlock starts a crossfade whenever
 * none is running and the request differs from the current tap, so an amount set during a
 * crossfade waits for it to end. The fade gain comes from a cosine that a recurrence steps once
 * per sample. prepare, changeSampleRate and reset each return to rest with started false.
 */
#include "Audio/CDSPModDelay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qln {

namespace {

constexpr double kMillisecondsPerSecond = 1000.0;

}  // namespace

std::int32_t CDSPModDelay::fadeLengthFor(double sampleRate) noexcept {
  // Multiplying by whole milliseconds first keeps halves such as 661.5 at
  // 44100 Hz exact, so they round away from zero as they should.
  const long rounded = std::lround(sampleRate * kFadeMilliseconds / kMillisecondsPerSecond);
  return static_cast<std::int32_t>(std::max(1L, rounded));
}

void CDSPModDelay::prepare(double sampleRate, std::int32_t maxDelay) {
  // On failure allocateRing has released the ring, so hasRing() is false and process() copies its
  // input; the error is only reported.
  if (CErrorPtr error = allocateRing(maxDelay)) error.report();
  setFadeLength(sampleRate);
  // The new ring may be shorter than the old one, and its maximum is 0 after a failed allocation.
  // For example, a request of 5000 with a new maximum of 2000 becomes 2000.
  requested = std::min(requested, CDSPModDelayBase::maxDelay());
  tap = requested;
  fadeLeft = 0;
  started = false;
}

void CDSPModDelay::setFadeLength(double sampleRate) noexcept {
  fadeLength = fadeLengthFor(sampleRate);
  // w = pi / (N + 1); at 48 kHz N is 720, so w = pi / 721.
  twiceCosW = 2.0 * std::cos(std::numbers::pi / (fadeLength + 1));
}

void CDSPModDelay::changeSampleRate(double sampleRate) noexcept {
  setFadeLength(sampleRate);
  reset();
}

void CDSPModDelay::reset() noexcept {
  clearRing();
  tap = requested;
  fadeLeft = 0;
  started = false;
}

void CDSPModDelay::setDelay(std::int32_t samples) noexcept {
  requested = std::clamp(samples, 0, maxDelay());
  // Before the first process() there is no output to fade from, so the tap follows the request
  // directly.
  if (!started) tap = requested;
}

void CDSPModDelay::process(const double* in, double* out, std::int32_t count) noexcept {
  if (!hasRing()) {
    std::copy_n(in, std::max(count, 0), out);
    return;
  }
  // From here on, every change of amount is crossfaded until a reset.
  started = true;
  for (std::int32_t done = 0; done < count;) {
    // For example, a count of 2500 runs as blocks of 1024, 1024 and 452, each written before it is
    // read.
    const std::int32_t block = std::min(count - done, kBlockLength);
    writeBlock(in + done, block);
    renderBlock(out + done, block);
    done += block;
  }
}

void CDSPModDelay::renderBlock(double* out, std::int32_t count) noexcept {
  std::int32_t done = 0;
  while (done < count) {
    // beginFade sets fadeLeft to fadeLength, which is at least 1, so each pass of the loop either
    // mixes samples or returns.
    if (fadeLeft == 0 && requested != tap) beginFade();
    if (fadeLeft == 0) {
      readTap(tap, done, count - done, out + done);
      return;
    }
    // If the crossfade ends partway through the block, the loop goes round again and may start a
    // pending fade or read the rest from the tap.
    done += mixFade(out, done, count);
  }
}

void CDSPModDelay::beginFade() noexcept {
  fadeFrom = tap;
  // The tap moves at once and the old one is kept in fadeFrom, so later requests are compared with
  // the tap being faded to.
  tap = requested;
  fadeLeft = fadeLength;
  // Sample k = 0 uses cos(w); the value before it is cos(0).
  cosinePrevious = 1.0;
  cosine = twiceCosW / 2.0;
}

std::int32_t CDSPModDelay::mixFade(double* out, std::int32_t first, std::int32_t count) noexcept {
  const std::int32_t mixed = std::min(count - first, fadeLeft);
  for (std::int32_t i = first; i < first + mixed; ++i) {
    // Half-cosine gain of the new tap, (1 - cos(pi (k + 1) / (N + 1))) / 2.
    const double gain = 0.5 - 0.5 * cosine;
    const double from = tapSample(fadeFrom, i);
    // This equals (1 - g) old + g new. With N = 1, w is pi / 2 and the single sample takes gain
    // 0.5.
    out[i] = from + gain * (tapSample(tap, i) - from);
    // Chebyshev recurrence cos((k + 1) w) = 2 cos(w) cos(k w) - cos((k - 1) w).
    const double next = twiceCosW * cosine - cosinePrevious;
    cosinePrevious = cosine;
    cosine = next;
  }
  fadeLeft -= mixed;
  return mixed;
}

}  // namespace qln

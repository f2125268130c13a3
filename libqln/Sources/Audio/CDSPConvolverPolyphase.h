#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Audio/CDSPConvolverBranch.h"
#include "Core/CError.h"

namespace qln {

// A x2 rate change with its FIR filter, computing only the samples it keeps:
// two polyphase branches (CDSPConvolverBranch) at the lower rate (Crochiere
// and Rabiner, "Multirate Digital Signal Processing", 1983, ch. 3).
//
// Both modes give exactly the samples of the full-rate filter of a
// CDSPConvolver with block latency B, y[t] = sum_k h[k] u[t - k - B]:
// - kInterpolate: u is the input with a zero stuffed after each sample and
//   the others scaled by `gain`, and every y[t] is returned; n inputs give
//   2 n outputs. Output phase p takes branch p: the taps gain h[2i + o] at a
//   delay of ceil((B - p) / 2), o = 0 or 1 so that the phases fit.
// - kDecimate: u is the input, and out[j] = y[2 j - s] with s the phase (0,
//   or 1 for an input that arrives an odd number of samples late); 2 n
//   inputs give n outputs. Input phase q feeds branch q: the taps h[2i + o]
//   at a delay of ceil((B + s + q) / 2).
// So the filter's latency stays the full-rate one. A branch whose taps are
// all negligible but one (the half-band design's even phase) runs as a
// delay times that tap.
class CDSPConvolverPolyphase {
 public:
  enum class CMode { kInterpolate, kDecimate };
  static constexpr std::int32_t kPhases = 2;

  static constexpr const char* kMsgInvalidSetup =
      "@qlnstr_CDSPConvolverPolyphase_prepare_InvalidSetup The response of %1 taps, block "
      "latency %2 or block of %3 samples is not valid for a polyphase filter.";

  static constexpr const char* kMsgResponseTooLong =
      "@qlnstr_CDSPConvolverPolyphase_setResponse_ResponseTooLong The response of %1 taps does "
      "not fit the %2 prepared.";

  // [host main thread] Allocates for responses of up to maxTaps taps at the
  // full-rate block latency B and calls of up to maxBlock full-rate samples,
  // and takes `taps` (count of them, at most maxTaps) at phase 0.
  CErrorPtr prepare(CMode mode, const double* taps, std::int32_t count, std::int32_t maxTaps,
                    std::int32_t blockLatency, std::int32_t maxBlock, double gain);
  // Replaces the response at decimation phase `phase` (0 or 1; ignored for
  // interpolation) without allocating. Fails, keeping the old response, when
  // it does not fit what prepare() sized.
  // [audio thread, between process() calls]
  CErrorPtr setResponse(const double* taps, std::int32_t count, std::int32_t phase);
  // Takes another decimation phase with the response it holds. [audio thread]
  void setPhase(std::int32_t phase) noexcept;
  // [audio thread]
  void clearHistory() noexcept;
  // [audio thread] `count` output samples, from count / 2 inputs
  // (kInterpolate, count even) or 2 count inputs (kDecimate); in and out do
  // not overlap.
  void process(const double* in, double* out, std::int32_t count) noexcept;

  std::int32_t blockLatency() const noexcept { return block; }
  std::int32_t phase() const noexcept { return decimationPhase; }
  std::int32_t responseCapacity() const noexcept {
    return static_cast<std::int32_t>(response.size());
  }
  const CDSPConvolverBranch& branch(std::int32_t index) const noexcept {
    return branches[static_cast<std::size_t>(index)];
  }

 private:
  // Where branch `index` starts in the response, and its delay.
  struct CBranchPlace {
    std::int32_t offset = 0;
    std::int32_t delay = 0;
  };
  CBranchPlace placeOf(std::int32_t index, std::int32_t phaseNow) const noexcept;
  // Branch `index`'s taps of `taps`, into its scratch; returns their count.
  std::int32_t split(const double* taps, std::int32_t count, std::int32_t index,
                     const CBranchPlace& place) noexcept;

  CMode mode = CMode::kInterpolate;
  std::int32_t block = 0;
  double scale = 1.0;
  std::int32_t decimationPhase = 0;
  double peak = 0.0;
  std::int32_t responseLength = 0;
  // The full-rate response in force, and room for one of maxTaps.
  std::vector<double> response;
  std::array<CDSPConvolverBranch, kPhases> branches;
  std::array<std::vector<double>, kPhases> branchTaps;
  // Per phase, a block at the lower rate.
  std::array<std::vector<double>, kPhases> work;
};

}  // namespace qln

#pragma once

#include <cstdint>
#include <vector>

#include "Audio/CDSPConvolver.h"
#include "Core/CError.h"

namespace qln {

// One branch of a polyphase filter: out[m] = sum_i g[i] in[m - d - i] for a
// response g and a delay d of at least the branch's block latency. Short
// responses run in direct form, long ones through a CDSPConvolver with that
// block latency (the extra d - latency samples as leading zero taps); the form
// is chosen once, in prepare(), from the response it is given then.
//
// Direct form skips the leading and trailing negligible taps (isNegligible),
// so that a branch of a half-band design that holds only its centre tap costs
// one multiplication a sample.
class CDSPConvolverBranch {
 public:
  // Taps at or below this fraction of the largest tap of the whole design
  // count as zero. The low-pass generator's sine recursion leaves its ideal
  // zeros near 2e-17 of the largest tap (n eps over a few hundred taps);
  // dropping a tap of this size from a response of up to 10^4 taps moves the
  // output by at most 1e-11 of its peak, far inside what a filter promises.
  static constexpr double kNegligibleTapRatio = 1e-15;

  // Direct form costs about one multiply-add per tap and sample; the
  // transform a nearly fixed amount per sample (two transforms per block)
  // plus one spectrum multiply-add per block of taps. bench_resampler's
  // branch crossover puts the break-even between 64 and 128 taps for block
  // latencies of 16 to 64 samples (direct form about 0.6 times the
  // transform's time at 32 taps, 0.6 to 1.1 at 64, 1.1 to 2.1 at 128), so
  // direct form runs up to 64.
  static constexpr std::int32_t kDirectFormMaxTaps = 64;

  static constexpr const char* kMsgInvalidBranch =
      "@qlnstr_CDSPConvolverBranch_prepare_InvalidBranch The branch of %1 taps, delay %2 and "
      "blocks of %3 cannot run.";
  static constexpr const char* kMsgBranchDoesNotFit =
      "@qlnstr_CDSPConvolverBranch_setResponse_DoesNotFit The response of %1 taps at delay %2 "
      "does not fit the branch prepared.";

  // Whether `tap` counts as zero in a design whose largest tap is `peak`.
  static bool isNegligible(double tap, double peak) noexcept;

  // [host main thread] Allocates for responses of up to maxTaps taps at
  // delays from minDelay to minDelay + delaySpread and calls of up to maxBlock
  // samples, and takes `taps` (of `count`, at delay minDelay, largest tap of
  // the design `peak`): the direct form when its significant taps are few or
  // minDelay has no power of two from 1 up to it, else the transform.
  CErrorPtr prepare(const double* taps, std::int32_t count, double peak, std::int32_t minDelay,
                    std::int32_t delaySpread, std::int32_t maxTaps, std::int32_t maxBlock);
  // Whether setResponse() takes this response. [any thread]
  bool fits(const double* taps, std::int32_t count, double peak, std::int32_t delay) const noexcept;
  // Replaces the response without allocating; the form stays. Fails
  // (kMsgBranchDoesNotFit, response unchanged) when it does not fit what
  // prepare() sized.
  // [audio thread, between process() calls]
  CErrorPtr setResponse(const double* taps, std::int32_t count, double peak, std::int32_t delay);
  // [audio thread] Forgets every input so far.
  void clearHistory() noexcept;
  // [audio thread] n from 0 to the prepared maxBlock; in and out may be the
  // same buffer.
  void process(const double* in, double* out, std::int32_t n) noexcept;

  bool isDirect() const noexcept { return direct; }
  // Taps the direct form multiplies per sample; 0 for the transform.
  std::int32_t directTaps() const noexcept { return direct ? spanTaps : 0; }

 private:
  // Significant span of a response: first and one past the last tap kept.
  struct CSpan {
    std::int32_t first = 0;
    std::int32_t end = 0;
  };
  static CSpan significantSpan(const double* taps, std::int32_t count, double peak) noexcept;
  CErrorPtr takeDirect(const double* taps, std::int32_t count, double peak, std::int32_t delay);
  CErrorPtr takeTransform(const double* taps, std::int32_t count, std::int32_t delay);

  bool direct = true;
  // ---- Direct form ----
  // The taps kept, reversed, and the delay of the last one.
  std::vector<double> reversed;
  std::int32_t spanTaps = 0;
  std::int32_t spanDelay = 0;
  // The last `history` inputs, then room for a block.
  std::vector<double> line;
  std::int32_t history = 0;
  // ---- Transform ----
  CDSPConvolver convolver;
  // The response with its leading zeros, handed to the convolver.
  std::vector<double> padded;
};

}  // namespace qln

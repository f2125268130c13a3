#pragma once

#include <cstdint>
#include <vector>

#include "Audio/CDSPFFT.h"
#include "Core/CError.h"

namespace qln {

// The spectra one output block sums: partition p of the response times the
// input spectrum p blocks before the newest, in a ring of `partitions` slots
// of `bins` values.
struct CDSPConvolverSpectra {
  const double* historyRe;
  const double* historyIm;
  const double* responseRe;
  const double* responseIm;
  std::int32_t partitions;
  std::int32_t newest;
  std::int32_t bins;
};

// One channel's convolution with an impulse response, in the frequency
// domain: uniformly partitioned overlap-save (Stockham, "High-speed
// convolution and correlation", 1966, with the partitioning of Soo and Pang,
// "Multidelay block frequency domain adaptive filter", 1990).
//
// Latency contract: with B = blockLatency(), output sample t is exactly
//   out[t] = sum_k h[k] in[t - k - B]
// (inputs before the first one count as zero), whatever lengths process() is
// called with. The response is cut into partitions of B taps; every B input
// samples one transform of 2 B points (at least CDSPFFT::kMinSize) and one
// inverse are run, and each partition costs one spectrum multiply-add.
class CDSPConvolver {
 public:
  // 2^14 samples, the longest block latency the filters can ask for.
  static constexpr std::int32_t kMaxBlockLatency = 1 << 14;

  static constexpr const char* kMsgInvalidBlockLatency =
      "@qlnstr_CDSPConvolver_prepare_InvalidBlockLatency The block latency '%1' is not a power "
      "of two from 1 to %2.";
  static constexpr const char* kMsgInvalidLength =
      "@qlnstr_CDSPConvolver_prepare_InvalidLength The response length '%1' or the block length "
      "'%2' is not positive.";
  static constexpr const char* kMsgResponseTooLong =
      "@qlnstr_CDSPConvolver_setResponse_ResponseTooLong The response of %1 taps does not fit the "
      "%2 prepared.";

  // [host main thread] Allocates for responses of up to responseLength taps
  // and process() calls of up to maxBlock samples, with the given block
  // latency (a power of two). Clears the history and the response (the output
  // is silent until setResponse()). variantIndex picks the transform variant
  // as CDSPFFT::prepare() does. On error the convolver is unchanged.
  CErrorPtr prepare(std::int32_t responseLength, std::int32_t blockLatency, std::int32_t maxBlock,
                    std::int32_t variantIndex = -1);

  // Replaces the response with count taps (0..responseCapacity()); allocates
  // nothing unless it fails, so it may run on the audio thread between process() calls, but
  // never during one. The new response applies to every output sample from
  // the next multiple of B samples after the input consumed so far, plus B:
  // if T input samples were processed, out[t] uses the new response for t >=
  // (floor(T / B) + 1) B and the old one before. Past inputs are filtered
  // with the new response too, so the switch has no transient of its own.
  // The only failure, kMsgResponseTooLong, leaves the response unchanged.
  CErrorPtr setResponse(const double* taps, std::int32_t count);

  // [audio thread] Forgets every input so far (the output starts from
  // silence, as after prepare()) and keeps the response.
  void clearHistory() noexcept;

  // [audio thread] n from 1 to the prepared maxBlock; in and out may be the
  // same buffer. Before a successful prepare() the output is silence.
  void process(const double* in, double* out, std::int32_t n) noexcept;

  std::int32_t blockLatency() const noexcept { return block; }
  // The longest response setResponse() takes, prepared length rounded up to
  // whole partitions.
  std::int32_t responseCapacity() const noexcept { return block * partitions; }

 private:
  // s = the sum of the spectra's products, over all bins in split form.
  using CSumSpectraFn = void (*)(const CDSPConvolverSpectra& spectra, double* sr,
                                 double* si) noexcept;

  void runBlock() noexcept;

  CDSPFFT fft;
  // Vectorised like the transform variant chosen in prepare().
  CSumSpectraFn sumSpectra = nullptr;
  std::int32_t block = 0;
  std::int32_t partitions = 0;
  std::int32_t maxBlockLength = 0;
  // Complex values in one packed spectrum (half the transform size).
  std::int32_t bins = 0;
  // Samples of the current block already taken in.
  std::int32_t filled = 0;
  // Slot in the spectrum history holding the newest input block.
  std::int32_t newest = 0;
  // The last transform-size input samples; the current block fills the end.
  std::vector<double> window;
  // Spectra of the last `partitions` input windows and of the partitions of
  // the response (scaled by 1 / transform size), `bins` values each.
  std::vector<double> historyRe, historyIm;
  std::vector<double> responseRe, responseIm;
  std::vector<double> sumRe, sumIm;
  std::vector<double> timeBlock;
  // The output block being handed out, B samples late.
  std::vector<double> pending;
};

}  // namespace qln

#pragma once

#include <cstdint>
#include <vector>

#include "Audio/CAudioModule.h"
#include "Audio/CDSPConvolver.h"
#include "Audio/CDSPConvolverPolyphase.h"
#include "Audio/Filters/CAudioFilterFIRGen.h"

namespace qln {

class CAudioFilterGenArray;

// The x2 rate change a FIR filter runs with (CModFilterFIR::setRateChange).
struct CModFilterFIRRateChange {
  enum class CKind { kNone, kInterpolate, kDecimate };
  CKind kind = CKind::kNone;
  // kDecimate: 1 keeps the odd-numbered samples.
  std::int32_t phase = 0;
};

// One channel (and stack copy) of the FIR filter process: the FIR generator
// that the rounded `index` slot picks from the definition's array designs a
// linear-phase response at the module's sample rate, and a CDSPConvolver
// runs it with blocks of 2^`latency` samples. The output is delayed by the
// response's half-length M plus that block latency, which latency() reports.
// An index that designs nothing (no FIR item, a missing array) hands the
// input on unchanged.
//
// Storage is sized when the host main thread prepares the module for a new
// sample rate or block size, or for a design that does not fit what it
// holds: the response buffer and the convolver then hold the design the
// slots ask for at that moment. Designs taken on the audio thread (from
// updateParams, or from a restart: a spare module before a crossfade, a new
// rate inside an oversampled path) are taken only when they fit that
// storage; a longer response, or a new `latency`, takes effect at the host's
// next preparation, and until then the old response keeps running. A
// restart on the audio thread starts from silence, as prepare() promises.
//
// With `is-zero-latency` the convolver runs with its shortest block, one
// sample: the delay is then M + 1, and each sample costs a transform and
// one spectrum multiply per tap, which suits short responses only.
//
// Inside a resampler's x2 stage the module also changes the rate
// (CModFilterFIRRateChange): a CDSPConvolverPolyphase then runs the response
// at the lower rate, with the same output and latency as the changer and the
// full-rate filter in series; without a response it changes the rate alone.
//
// Only one response is used: the point-list inputs of the definition
// (`points`, `element-count` and their numbered siblings) are not read, and
// a `count` above 1 is logged (kLogCombiningNotImplemented) and filtered
// with the first response.
class CModFilterFIRModule : public CAudioModule {
 public:
  // Number of responses the definition combines.
  static constexpr std::int32_t kSlotCount = 0;
  static constexpr std::int32_t kSlotIndex = 1;
  // Block latency exponent, 0 to kMaxLatencyExponent.
  static constexpr std::int32_t kSlotLatency = 2;
  // Switch: the low-pass is designed at its reference rate.
  static constexpr std::int32_t kSlotFixsr = 3;
  // Seconds.
  static constexpr std::int32_t kSlotLength = 4;
  // Hertz.
  static constexpr std::int32_t kSlotFreq = 5;
  static constexpr std::int32_t kSlotBeta = 6;
  static constexpr std::int32_t kParamSlotCount = 7;

  // The exponent an unbound `latency` reads as (128-sample blocks).
  static constexpr std::int32_t kDefaultLatencyExponent = 7;
  // 2^14 = CDSPConvolver::kMaxBlockLatency.
  static constexpr std::int32_t kMaxLatencyExponent = 14;
  // The convolver's shortest block, used with `is-zero-latency`.
  static constexpr std::int32_t kZeroLatencyBlock = 1;

  static constexpr const char* kLogCombiningNotImplemented =
      "FIR filter combining was not implemented yet!";

  static_assert((1 << kMaxLatencyExponent) == CDSPConvolver::kMaxBlockLatency);

  // Takes the definition's array and `is-zero-latency` (a CModFilterFIRDef's). [host main thread]
  CErrorPtr init(const CAudioProcessDefBase& definition) override;
  // Allocates and designs for a new set-up, or for a design that does not fit
  // [host main thread]; on the audio thread (setup.mayAllocate false, the
  // spare module of a crossfade) allocates nothing and only takes a design
  // that fits.
  void prepare(const CAudioModuleSetup& setup) override;
  // Redesigns when the design inputs changed and the new response fits the
  // prepared storage; keeps the old response otherwise. Allocates nothing. [audio thread]
  void updateParams() override;
  // Takes the slot table and the rate change of a CModFilterFIR terminal. [host main thread]
  void bindParams(const CAudioProcessTerminalBase& terminal) override;

  // 0 while no response runs and the rate stays. [audio thread]
  std::int32_t passPort() const noexcept;
  // Samples: M + block latency of the running response; 0 without one.
  std::int32_t latency() const noexcept;
  // Samples: the latency of the longest response the storage holds.
  std::int32_t maxLatency() const noexcept;
  // [audio thread]
  void process(const CAudioModuleIO& io) noexcept;

  // The response storage; its address changes only when it is resized.
  const double* responseStorage() const noexcept { return taps.data(); }
  // Taps of the running response; 0 without one.
  std::int32_t responseLength() const noexcept { return running ? tapCount : 0; }
  const CDSPConvolver& convolution() const noexcept { return convolver; }
  const CDSPConvolverPolyphase& polyphaseConvolution() const noexcept { return polyphase; }

 private:
  // What a design is made from.
  struct CDesign {
    const CAudioFilterFIRGen* generator = nullptr;
    CAudioFilterFIRParams params;
    // Taken only when the storage is sized.
    std::int32_t blockLatency = 1 << kDefaultLatencyExponent;

    // Ignores blockLatency.
    bool sameResponse(const CDesign& other) const noexcept;
  };

  // The design the slots ask for now.
  CDesign wantedDesign() const noexcept;
  // Sizes the storage for `design` and takes it. [host main thread]
  void allocate(const CDesign& design);
  // Whether the storage holds `design`: its length and its block latency.
  bool fits(const CDesign& design) const noexcept;
  // Takes `design` if it fits the storage; allocation-free.
  void take(const CDesign& design) noexcept;
  void logCombining() const;
  bool changesRate() const noexcept;
  // Samples of the running convolution's blocks, at the filter's rate.
  std::int32_t blockLatency() const noexcept;
  // Sizes the polyphase convolution for the response in `taps`. [host main thread]
  CErrorPtr preparePolyphase(const CDesign& design, std::size_t length);
  // The rate change without a filter.
  void changeRateOnly(const CAudioModuleIO& io) noexcept;

  const CAudioFilterGenArray* genArray = nullptr;
  bool zeroLatency = false;
  std::vector<double> taps;
  CDSPConvolver convolver;
  // Set by a CModFilterFIR terminal; null under another one.
  const CModFilterFIRRateChange* rateChange = nullptr;
  // Runs instead of `convolver` when the rate changes.
  CDSPConvolverPolyphase polyphase;
  // Decimation without a response: the last input sample of the previous block.
  double lastInput = 0.0;
  // The design of the running response, valid while `running`.
  CDesign designed;
  std::int32_t tapCount = 0;
  bool running = false;
  bool prepared = false;
  double preparedRate = 0.0;
  std::int32_t preparedMaxBlock = 0;
};

}  // namespace qln

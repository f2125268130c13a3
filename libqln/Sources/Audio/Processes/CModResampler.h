#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Audio/CAudioProcessBase.h"

namespace qln {

class CAudioParam;
class CModDecimator;
class CModFilterFIR;

// A resampler (CModResamplerDef): a chain of x2 stages, each a rate changer
// and a FIR low-pass made from the shared definitions under
// "shared::audio.", that raises the rate by 2^e (upsampler) or lowers it by
// 2^e (downsampler).
//
// The exponent e comes from the slots `mode` (unbound: 1) and `host-mode`
// (unbound: 0), both rounded half away from zero: e = mode - 1 when mode is
// not 0 ("Auto") and host-mode is not negative, else |host-mode|; at most
// kMaxExponent.
//
// Stages: an upsampler's stage i (counted from the host rate) is
// "modInterpInterp" then "modFilter" at 2^(i + 1) times the host rate; stage
// 0's filter is the steep one, later ones the soft one. A downsampler's
// stage j is "modFilter" then "modInterpDecim", its filter at 2^(j + 1)
// times the host rate, stage 0's steep; it runs its stages from the highest
// down. Changing e adds or removes stages at the far end from the host rate,
// so the steep stages stay next to it and every stage that stays keeps its
// rate and its state; stages that come back start from rest. All
// kMaxExponent stages are made and prepared ahead, so a change only moves
// the count and never allocates.
//
// A stage whose filter is a FIR filter folds its rate changer into it
// (CModFilterFIR::setRateChange), so that the filter runs at the lower rate
// on only the samples kept.
//
// A change of e waits until the parent applies it (isChangePending), to a
// standby copy it then primes and crossfades to. Its
// latency is counted through the stages; each decimator pads an odd
// latency to the next whole sample, so the path stays whole at every rate.
class CModResampler : public CAudioProcessBase {
 public:
  static constexpr std::int32_t kMaxExponent = 3;
  static constexpr std::int32_t kSlotMode = 0;
  static constexpr std::int32_t kSlotHostMode = 1;
  static constexpr std::int32_t kParamSlotCount = 2;
  // What unbound slots read: "1X" and no host request.
  static constexpr double kDefaultMode = 1.0;
  static constexpr double kDefaultHostMode = 0.0;

  // The shared definitions the stages are made from, under "shared::".
  static constexpr const char* kDefInterpolator = "audio.modUpsamplerInterpolator";
  static constexpr const char* kDefDecimator = "audio.modDownsamplerDecimator";
  static constexpr const char* kDefUpFilterSteep = "audio.modUpsamplerFilterSteep";
  static constexpr const char* kDefDownFilterSteep = "audio.modDownsamplerFilterSteep";
  static constexpr const char* kDefFilterSoft = "audio.modResamplerFilterSoft";
  // Names of the stages' processes.
  static constexpr const char* kNameInterpolator = "modInterpInterp";
  static constexpr const char* kNameDecimator = "modInterpDecim";
  static constexpr const char* kNameFilter = "modFilter";

  static constexpr const char* kMsgNoStageDef =
      "@qlnstr_CModResampler_init_NoStageDef The resampler stage definition '%1' was not found.";

  // The exponent for the slot values.
  static std::int32_t exponentFor(double mode, double hostMode) noexcept;

  CModResampler();
  ~CModResampler() override;

  // Binds the slots and makes every stage. [host main thread]
  CErrorPtr init(const CAudioProcessDefBase& definition, CAudioProcessContext& context,
                 const CAudioProcessBase* parent, std::string_view path) override;
  // Takes the exponent the slots ask for and prepares every stage.
  CErrorPtr prepare(const CAudioProcessSetup& setup) override;
  void process(std::int32_t count) noexcept override;
  std::int32_t latency() const noexcept override;
  std::int32_t latencyAfter(std::int32_t inputLatency) noexcept override;
  std::int32_t maxLatency() const override;
  std::int32_t acquiringSlots() const override;
  std::int32_t paramSlotCount() const override;
  void releaseBuffers() noexcept override;
  std::int32_t rateShift() const noexcept override;
  std::int32_t maxRateShift() const override;
  std::int32_t maxInnerShift() const override;
  bool isSwitchable() const override;
  bool isChangePending() const noexcept override;
  void applyChange() noexcept override;
  void changeSampleRate(double rate) noexcept override;
  void reset() noexcept override;

  bool isUpsampler() const { return upsampler; }
  // The exponent in force.
  std::int32_t exponent() const { return current; }
  // The processes in running order: 2 x exponent() of them.
  std::int32_t stageProcessCount() const { return 2 * current; }
  CAudioProcessBase& stageProcess(std::int32_t position) const;

 private:
  struct CStage {
    std::unique_ptr<CAudioProcessBase> changer;
    std::unique_ptr<CAudioProcessBase> filter;
    // `filter` when it is a FIR filter: it then changes the rate itself and
    // `changer` only reports its latency.
    CModFilterFIR* folded = nullptr;
    // `changer` of a downsampler's stage, which tells the filter its phase.
    CModDecimator* decimator = nullptr;
  };

  CErrorPtr bindSlots();
  CErrorPtr makeStage(std::int32_t index);
  CErrorPtr makeProcess(const char* definitionName, const char* name, std::int32_t stage,
                        std::unique_ptr<CAudioProcessBase>& made);
  std::int32_t wantedExponent() const noexcept;
  // Stage `index`'s filter rate, and the rate at its changer's input.
  double filterRate(std::int32_t index) const noexcept;
  double changerRate(std::int32_t index) const noexcept;
  // The stage that runs at `position` of the chain (0 .. 2e - 1).
  std::int32_t stageAt(std::int32_t position) const noexcept;
  // Runs one process on the buffers carried from the one before.
  void runStageProcess(CAudioProcessBase& running, std::int32_t count) noexcept;

  bool upsampler = false;
  CAudioParam* modeParam = nullptr;
  CAudioParam* hostModeParam = nullptr;
  std::array<CStage, kMaxExponent> stages;
  std::int32_t current = 0;
  double hostSideRate = 1.0;
  // Per channel, the buffer handed from one stage to the next.
  std::vector<CAudioBufferRef> carried;
};

}  // namespace qln

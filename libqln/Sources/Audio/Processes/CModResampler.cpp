/*
 * Builds a resampler as kMaxExponent x2 stages, all made in init from the shared definitions, then
 * runs only the first or last 2e of their processes, handing each channel's buffer from one to the
 * next through `carried`. prepare fixes the exponent and the host-side rate and prepares every
 * stage; applyChange later moves the exponent by resetting the stages that come back and releasing
 * those that drop out. process, latency and latencyAfter all walk the running order that stageAt
 * and stageProcess define, and a stage with a folded FIR filter runs only that filter.
 */
#include "Audio/Processes/CModResampler.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModFilterFIR.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/Processes/CModResamplerDef.h"
#include "Core/CSafeRound.h"

namespace qln {

namespace {

// A shared definition is looked up as this prefix plus its name, e.g.
// "shared::audio.modResamplerFilterSoft".
constexpr const char* kSharedPrefix = "shared::";
// The stage number follows this segment, counted from 1.
constexpr const char* kStageSegment = ".stage";

}  // namespace

CModResampler::CModResampler() = default;
CModResampler::~CModResampler() = default;

std::int32_t CModResampler::exponentFor(double mode, double hostMode) noexcept {
  // 64-bit arithmetic on 32-bit values: neither the step nor the magnitude
  // can overflow, whatever the parameters hold.
  const std::int64_t chosen = CSafeRound::toInt<std::int32_t>(mode);
  const std::int64_t requested = CSafeRound::toInt<std::int32_t>(hostMode);
  // Example: mode 2.6 rounds to 3 and host-mode 0 gives e = 2; mode 0 ("Auto") with host-mode -2
  // gives |-2| = 2; mode 9 gives 8, clamped to 3; the unbound values 1 and 0 give 0.
  const std::int64_t exponent = chosen != 0 && requested >= 0 ? chosen - 1 : std::abs(requested);
  return static_cast<std::int32_t>(
      std::clamp(exponent, std::int64_t{0}, static_cast<std::int64_t>(kMaxExponent)));
}

// ---- Init ----

CErrorPtr CModResampler::init(const CAudioProcessDefBase& definition, CAudioProcessContext& context,
                              const CAudioProcessBase* parent, std::string_view path) {
  QLN_TRY(CAudioProcessBase::init(definition, context, parent, path));
  // A definition that is not a CModResamplerDef makes a downsampler.
  const auto* own = dynamic_cast<const CModResamplerDef*>(&definition);
  upsampler = own && own->isUpsampler();
  QLN_TRY(bindSlots());
  // Every stage is made here whatever the exponent, so a later change never allocates; makeStage
  // reads `upsampler`, so it must be set first.
  for (std::int32_t index = 0; index < kMaxExponent; ++index) QLN_TRY(makeStage(index));
  current = wantedExponent();
  return nullptr;
}

CErrorPtr CModResampler::bindSlots() {
  for (const CObjectPtr& child : definition().children()) {
    // Only param-alloc children bind; after checkIndex keeps the index below kParamSlotCount, any
    // index other than kSlotMode binds host-mode.
    const auto* alloc = dynamic_cast<const CAudioParamAllocDef*>(child.get());
    if (!alloc) continue;
    QLN_TRY(alloc->checkIndex(kParamSlotCount));
    CAudioParam*& bound = alloc->index() == kSlotMode ? modeParam : hostModeParam;
    QLN_TRY(context().findParam(*this, alloc->paramName(), bound));
  }
  return nullptr;
}

// Processes are made in running order, changer then filter for an upsampler and filter then
// changer for a downsampler; only stage 0 takes a steep filter.
CErrorPtr CModResampler::makeStage(std::int32_t index) {
  CStage& stage = stages[static_cast<std::size_t>(index)];
  const bool steep = index == 0;
  if (upsampler) {
    QLN_TRY(makeProcess(kDefInterpolator, kNameInterpolator, index, stage.changer));
    QLN_TRY(
        makeProcess(steep ? kDefUpFilterSteep : kDefFilterSoft, kNameFilter, index, stage.filter));
  } else {
    QLN_TRY(makeProcess(steep ? kDefDownFilterSteep : kDefFilterSoft, kNameFilter, index,
                        stage.filter));
    QLN_TRY(makeProcess(kDefDecimator, kNameDecimator, index, stage.changer));
  }
  // Only the standard changers are folded: their arithmetic is what the filter copies.
  stage.decimator = dynamic_cast<CModDecimator*>(stage.changer.get());
  // Folding needs both a standard changer for this direction and a CModFilterFIR filter; otherwise
  // `folded` stays null and both processes run.
  const bool standardChanger = upsampler
                                   ? dynamic_cast<CModInterpolator*>(stage.changer.get()) != nullptr
                                   : stage.decimator != nullptr;
  stage.folded = standardChanger ? dynamic_cast<CModFilterFIR*>(stage.filter.get()) : nullptr;
  if (stage.folded) {
    stage.folded->setRateChange(upsampler ? CModFilterFIRRateChange::CKind::kInterpolate
                                          : CModFilterFIRRateChange::CKind::kDecimate);
  }
  return nullptr;
}

// A stage's processes live at "<path>.stage<n>.<name>"; their parameters are
// those of the shared definition, one set per stage.
CErrorPtr CModResampler::makeProcess(const char* definitionName, const char* name,
                                     std::int32_t stage, std::unique_ptr<CAudioProcessBase>& made) {
  const auto* stageDef = dynamic_cast<const CAudioProcessDefBase*>(
      context().collector().findObject(std::string(kSharedPrefix) + definitionName));
  // A missing shared definition, or one that is not a process definition, fails init with an error
  // naming it.
  if (!stageDef) return QLN_ERROR(kMsgNoStageDef, definitionName);
  // Example, with the "<path>.stage<n>.<name>" layout: path "fx.up" and stage index 1 give
  // "fx.up.stage2.modFilter".
  const std::string stagePath =
      path() + kStageSegment + std::to_string(stage + 1) + kPathSeparator + name;
  context().addRemap({stagePath, definitionName});
  made = stageDef->createProcess();
  QLN_TRY(made->init(*stageDef, context(), this, stagePath));
  return nullptr;
}

std::int32_t CModResampler::wantedExponent() const noexcept {
  const double mode = modeParam ? modeParam->value(0, 0) : kDefaultMode;
  const double hostMode = hostModeParam ? hostModeParam->value(0, 0) : kDefaultHostMode;
  return exponentFor(mode, hostMode);
}

// ---- Rates and order ----

double CModResampler::filterRate(std::int32_t index) const noexcept {
  // Example: host side 48000 Hz, stage 1: 48000 x 2^2 = 192000 Hz.
  return std::ldexp(hostSideRate, index + 1);
}

double CModResampler::changerRate(std::int32_t index) const noexcept {
  // An upsampler's changer takes the lower rate and doubles it (stage 1 takes 96000 Hz from a
  // 48000 Hz host side); a downsampler's decimator takes its filter's rate and halves it.
  return upsampler ? std::ldexp(hostSideRate, index) : filterRate(index);
}

std::int32_t CModResampler::stageAt(std::int32_t position) const noexcept {
  // With current 3, positions 0 to 5 run stages 0,0,1,1,2,2 in an upsampler and 2,2,1,1,0,0 in a
  // downsampler.
  return upsampler ? position / 2 : current - 1 - position / 2;
}

CAudioProcessBase& CModResampler::stageProcess(std::int32_t position) const {
  const CStage& stage = stages[static_cast<std::size_t>(stageAt(position))];
  // An even position is a stage's first process: the changer for an upsampler, the filter for a
  // downsampler.
  const bool first = position % 2 == 0;
  return upsampler == first ? *stage.changer : *stage.filter;
}

// ---- Prepare ----

CErrorPtr CModResampler::prepare(const CAudioProcessSetup& setup) {
  QLN_TRY(CAudioProcessBase::prepare(setup));
  current = wantedExponent();
  // An upsampler's input is the host side; a downsampler's input is 2^current times it, so 192000
  // Hz at e 2 gives 48000 Hz.
  hostSideRate = upsampler ? setup.sampleRate : std::ldexp(setup.sampleRate, -current);
  for (std::int32_t index = 0; index < kMaxExponent; ++index) {
    CStage& stage = stages[static_cast<std::size_t>(index)];
    CAudioProcessSetup changerSetup = setup;
    CAudioProcessSetup filterSetup = setup;
    changerSetup.sampleRate = changerRate(index);
    filterSetup.sampleRate = filterRate(index);
    if (upsampler) {
      // An upsampler's blocks double per stage: with maxBlock 256, stage 1's changer takes 512 and
      // its filter 1024. A downsampler's blocks only shrink, so maxBlock serves every stage.
      changerSetup.maxBlock = setup.maxBlock << index;
      filterSetup.maxBlock = setup.maxBlock << (index + 1);
    }
    QLN_TRY(stage.changer->prepare(changerSetup));
    QLN_TRY(stage.filter->prepare(filterSetup));
  }
  // One carried buffer per channel, empty until process fills it.
  carried.assign(static_cast<std::size_t>(setup.channelCount), CAudioBufferRef());
  return nullptr;
}

// Stage i counts in samples of its filter's rate, 2^(i + 1) times the host
// side's: an upsampler's output at the highest exponent takes each 2^(e - i
// - 1) times over; a downsampler's output, at the host side's rate, takes
// each at most once (the decimators' pads are in their own figures).
std::int32_t CModResampler::maxLatency() const {
  std::int32_t longest = 0;
  for (std::int32_t index = 0; index < kMaxExponent; ++index) {
    const CStage& stage = stages[static_cast<std::size_t>(index)];
    const std::int32_t own = stage.filter->maxLatency() + stage.changer->maxLatency();
    // An upsampler's latency is scaled to the top rate, 2^3 times the host side: stage 0, at 2^1,
    // with its own 10 counts as 10 << 2 = 40.
    longest += upsampler ? own << (kMaxExponent - 1 - index) : own;
  }
  return longest;
}

std::int32_t CModResampler::acquiringSlots() const {
  // Sums over every stage, not only the running ones, so the figure holds at any exponent.
  std::int32_t slots = 0;
  for (const CStage& stage : stages) {
    slots += stage.changer->acquiringSlots() + stage.filter->acquiringSlots();
  }
  return slots;
}

std::int32_t CModResampler::paramSlotCount() const {
  return kParamSlotCount;
}

void CModResampler::releaseBuffers() noexcept {
  for (CStage& stage : stages) {
    stage.changer->releaseBuffers();
    stage.filter->releaseBuffers();
  }
  for (CAudioBufferRef& buffer : carried) buffer.reset();
  CAudioProcessBase::releaseBuffers();
}

// ---- Rate changes ----

std::int32_t CModResampler::rateShift() const noexcept {
  // The sign gives the direction, the magnitude the exponent.
  return upsampler ? current : -current;
}

std::int32_t CModResampler::maxRateShift() const {
  return upsampler ? kMaxExponent : 0;
}

std::int32_t CModResampler::maxInnerShift() const {
  return maxRateShift();
}

bool CModResampler::isSwitchable() const {
  return true;
}

bool CModResampler::isChangePending() const noexcept {
  // True while the slots ask for another exponent; process keeps running the one in force until
  // applyChange.
  return wantedExponent() != current;
}

// The host-side rate stays; for a downsampler the input rate follows the
// exponent, and is recorded here so the parent finds it unchanged.
void CModResampler::applyChange() noexcept {
  const std::int32_t wanted = wantedExponent();
  // Stages that come back start from rest: going from 1 to 3 resets stages 1 and 2.
  for (std::int32_t index = current; index < wanted; ++index) {
    stages[static_cast<std::size_t>(index)].changer->reset();
    stages[static_cast<std::size_t>(index)].filter->reset();
  }
  // Stages that drop out only give up their buffers; they stay prepared for a later return.
  for (std::int32_t index = wanted; index < current; ++index) {
    stages[static_cast<std::size_t>(index)].changer->releaseBuffers();
    stages[static_cast<std::size_t>(index)].filter->releaseBuffers();
  }
  current = wanted;
  // Example: host side 48000 Hz, e from 1 to 2: a downsampler's input rate becomes 192000 Hz.
  if (!upsampler) setSampleRate(std::ldexp(hostSideRate, current));
}

void CModResampler::changeSampleRate(double rate) noexcept {
  setSampleRate(rate);
  // The same split as in prepare: the given rate is the input rate, 2^current times the host side
  // for a downsampler.
  hostSideRate = upsampler ? rate : std::ldexp(rate, -current);
  for (std::int32_t index = 0; index < kMaxExponent; ++index) {
    stages[static_cast<std::size_t>(index)].changer->changeSampleRate(changerRate(index));
    stages[static_cast<std::size_t>(index)].filter->changeSampleRate(filterRate(index));
  }
}

void CModResampler::reset() noexcept {
  for (CStage& stage : stages) {
    stage.changer->reset();
    stage.filter->reset();
  }
}

// ---- Processing ----

void CModResampler::process(std::int32_t count) noexcept {
  // Each channel's input becomes the first stage's input.
  releaseOutputs();
  for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
    carried[static_cast<std::size_t>(channel)] = input(0, channel);
  }
  std::int32_t samples = count;
  for (std::int32_t position = 0; position < stageProcessCount(); position += 2) {
    const CStage& stage = stages[static_cast<std::size_t>(stageAt(position))];
    if (stage.folded) {
      // The filter changes the rate itself: the changer stays idle.
      const std::int32_t produced = shifted(samples, upsampler ? 1 : -1);
      runStageProcess(*stage.folded, produced);
      samples = produced;
      continue;
    }
    for (std::int32_t step = 0; step < 2; ++step) {
      CAudioProcessBase& running = stageProcess(position + step);
      runStageProcess(running, samples);
      // Each process's own rate shift turns its input count into the next process's.
      samples = shifted(samples, running.rateShift());
    }
  }
  for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
    // Moving leaves `carried` empty between blocks.
    outputSlot(0, channel) = std::move(carried[static_cast<std::size_t>(channel)]);
  }
}

void CModResampler::runStageProcess(CAudioProcessBase& running, std::int32_t count) noexcept {
  for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
    // Moving hands the buffer over without a copy.
    running.input(0, channel) = std::move(carried[static_cast<std::size_t>(channel)]);
  }
  running.process(count);
  for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
    // The output becomes the next input; the process's input reference is then dropped, so it
    // keeps nothing of the previous buffer.
    carried[static_cast<std::size_t>(channel)] = running.output(0, channel);
    running.input(0, channel).reset();
  }
}

std::int32_t CModResampler::latencyAfter(std::int32_t inputLatency) noexcept {
  std::int32_t latency = inputLatency;
  for (std::int32_t position = 0; position < stageProcessCount(); ++position) {
    latency = stageProcess(position).latencyAfter(latency);
  }
  // The decimators' padding is known only once every process has run latencyAfter; each folded
  // filter of a running downsampler stage then takes phase 1 when its decimator pads, else 0.
  if (!upsampler) {
    for (std::int32_t index = 0; index < current; ++index) {
      const CStage& stage = stages[static_cast<std::size_t>(index)];
      if (stage.folded) stage.folded->setDecimationPhase(stage.decimator->isPadded() ? 1 : 0);
    }
  }
  return latency;
}

// As latencyAfter(0), without setting the decimators' padding.
std::int32_t CModResampler::latency() const noexcept {
  std::int32_t latency = 0;
  for (std::int32_t position = 0; position < stageProcessCount(); ++position) {
    const CAudioProcessBase& running = stageProcess(position);
    // A decimator's step goes through CModDecimator::latencyFor; any other step scales the latency
    // by its rate shift and adds its own.
    latency = running.rateShift() < 0 ? CModDecimator::latencyFor(latency)
                                      : shifted(latency, running.rateShift()) + running.latency();
  }
  return latency;
}

}  // namespace qln

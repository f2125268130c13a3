/*
 * Designs an FIR response from the generator that the `index` slot picks, and runs it through a
 * CDSPConvolver, or through a CDSPConvolverPolyphase when the bound terminal sets a x2 rate
 * change. wantedDesign() reads the slots. prepare() either sizes storage (allocate) or, when it
 * may not allocate or the storage already fits, clears history. take() alone installs a response,
 * and only one that fits. `running` and `prepared` then steer passPort(), latency() and process().
 */
#include "Audio/Processes/CModFilterFIRModule.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Processes/CModFilterFIR.h"
#include "Audio/Processes/CModFilterFIRDef.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Core/CDebugLog.h"
#include "Core/CSafeRound.h"

namespace qln {

namespace {

// An unbound `index` picks item 0; an unbound `count` asks for one response.
constexpr double kFallbackIndex = 0.0;
constexpr double kFallbackCount = 1.0;

}  // namespace

// A change of blockLatency alone keeps the response, since that value matters only when storage is
// sized.
bool CModFilterFIRModule::CDesign::sameResponse(const CDesign& other) const noexcept {
  return generator == other.generator && params.length == other.params.length &&
         params.freq == other.params.freq && params.beta == other.params.beta &&
         params.fixedRate == other.params.fixedRate;
}

CErrorPtr CModFilterFIRModule::init(const CAudioProcessDefBase& definition) {
  QLN_TRY(CAudioModule::init(definition));
  // Another definition type leaves no array, so no design runs.
  const auto* own = dynamic_cast<const CModFilterFIRDef*>(&definition);
  genArray = own ? own->genArray() : nullptr;
  zeroLatency = own && own->isZeroLatency();
  return nullptr;
}

void CModFilterFIRModule::bindParams(const CAudioProcessTerminalBase& terminal) {
  const auto* filter = dynamic_cast<const CModFilterFIR*>(&terminal);
  rateChange = filter ? &filter->rateChange() : nullptr;
  CAudioModule::bindParams(terminal);
}

void CModFilterFIRModule::prepare(const CAudioModuleSetup& setup) {
  CAudioModule::prepare(setup);
  const CDesign design = wantedDesign();
  const bool sameSetup =
      prepared && setup.sampleRate == preparedRate && setup.maxBlock == preparedMaxBlock;
  // Without permission to allocate, or with storage that already fits, only the history is
  // cleared, so a restart begins from silence.
  if (!setup.mayAllocate || (sameSetup && fits(design))) {
    convolver.clearHistory();
    polyphase.clearHistory();
    lastInput = 0.0;
    take(design);
    return;
  }
  logCombining();
  allocate(design);
}

bool CModFilterFIRModule::fits(const CDesign& design) const noexcept {
  if (!design.generator) return true;
  const std::size_t length = design.generator->responseLength(design.params, setup().sampleRate);
  const std::int32_t capacity =
      changesRate() ? polyphase.responseCapacity() : convolver.responseCapacity();
  // A response fits only if it fits both `taps` and the convolver, and the slots still ask for the
  // block latency that was prepared.
  return length <= taps.size() && length <= static_cast<std::size_t>(capacity) &&
         design.blockLatency == blockLatency();
}

bool CModFilterFIRModule::changesRate() const noexcept {
  return rateChange && rateChange->kind != CModFilterFIRRateChange::CKind::kNone;
}

std::int32_t CModFilterFIRModule::blockLatency() const noexcept {
  return changesRate() ? polyphase.blockLatency() : convolver.blockLatency();
}

void CModFilterFIRModule::updateParams() {
  take(wantedDesign());
}

CModFilterFIRModule::CDesign CModFilterFIRModule::wantedDesign() const noexcept {
  CDesign design;
  // Indices and exponents round half away from zero.
  const auto index = CSafeRound::toInt<std::int32_t>(slotValue(slot(kSlotIndex), kFallbackIndex));
  design.generator = genArray ? genArray->firGenerator(index) : nullptr;
  const CAudioFilterFIRParams defaults;
  design.params.length = slotValue(slot(kSlotLength), defaults.length);
  design.params.freq = slotValue(slot(kSlotFreq), defaults.freq);
  design.params.beta = slotValue(slot(kSlotBeta), defaults.beta);
  design.params.fixedRate = slotSwitch(slot(kSlotFixsr));
  const auto exponent =
      CSafeRound::toInt<std::int32_t>(slotValue(slot(kSlotLatency), kDefaultLatencyExponent));
  // Example: `latency` 7 gives 128-sample blocks; 20 clamps to 16384, and -3 clamps to 1.
  design.blockLatency =
      zeroLatency ? kZeroLatencyBlock : 1 << std::clamp(exponent, 0, kMaxLatencyExponent);
  return design;
}

void CModFilterFIRModule::allocate(const CDesign& design) {
  // Cleared first, so a failing prepare leaves nothing running and take() refuses every design
  // until a later allocation succeeds.
  running = false;
  prepared = false;
  const double rate = setup().sampleRate;
  const std::size_t length =
      design.generator ? design.generator->responseLength(design.params, rate) : 1;
  taps.assign(length, 0.0);
  if (CErrorPtr error = changesRate() ? preparePolyphase(design, length)
                                      : convolver.prepare(static_cast<std::int32_t>(length),
                                                          design.blockLatency, setup().maxBlock)) {
    // Only a set-up without samples gets here; the filter then passes its input.
    CDebugLog::instance().writeLine(error->message());
    return;
  }
  prepared = true;
  preparedRate = rate;
  preparedMaxBlock = setup().maxBlock;
  take(design);
}

CErrorPtr CModFilterFIRModule::preparePolyphase(const CDesign& design, std::size_t length) {
  // The polyphase convolver is prepared from the response itself, so the response is generated
  // here, before take().
  const std::span<double> response(taps.data(), length);
  // Without a design the storage is sized around a unit impulse; nothing runs it.
  if (!design.generator ||
      !design.generator->generateResponse(design.params, setup().sampleRate, response)) {
    std::fill(response.begin(), response.end(), 0.0);
    response[length / 2] = 1.0;
  }
  const auto mode = rateChange->kind == CModFilterFIRRateChange::CKind::kInterpolate
                        ? CDSPConvolverPolyphase::CMode::kInterpolate
                        : CDSPConvolverPolyphase::CMode::kDecimate;
  const auto count = static_cast<std::int32_t>(length);
  return polyphase.prepare(mode, taps.data(), count, count, design.blockLatency, setup().maxBlock,
                           CModInterpolator::kGain);
}

void CModFilterFIRModule::take(const CDesign& design) noexcept {
  // An unchanged response that already runs is kept as it is.
  if (running && design.sameResponse(designed)) return;
  // No generator stops filtering; the input then passes, or changeRateOnly() runs under a rate
  // change.
  if (!design.generator) {
    running = false;
    designed = design;
    return;
  }
  // A design that does not fit keeps the old response until the host prepares again.
  if (!prepared || !fits(design)) return;
  const std::size_t length = design.generator->responseLength(design.params, setup().sampleRate);
  const std::span<double> response(taps.data(), length);
  if (!design.generator->generateResponse(design.params, setup().sampleRate, response)) return;
  const auto count = static_cast<std::int32_t>(length);
  if (changesRate() ? polyphase.setResponse(taps.data(), count, rateChange->phase)
                    : convolver.setResponse(taps.data(), count))
    return;
  tapCount = static_cast<std::int32_t>(length);
  designed = design;
  running = true;
}

void CModFilterFIRModule::logCombining() const {
  // Example: a `count` of 1.4 rounds to 1 and logs nothing; 1.5 rounds to 2 and logs.
  if (CSafeRound::toInt<std::int32_t>(slotValue(slot(kSlotCount), kFallbackCount)) > 1) {
    CDebugLog::instance().write(kLogCombiningNotImplemented);
  }
}

std::int32_t CModFilterFIRModule::passPort() const noexcept {
  // A rate change never passes the input, because the output and input counts differ.
  return running || changesRate() ? kNoPassPort : 0;
}

std::int32_t CModFilterFIRModule::latency() const noexcept {
  // Example: 255 taps with 128-sample blocks give a delay of 127 + 128 = 255 samples.
  return running ? (tapCount - 1) / 2 + blockLatency() : 0;
}

std::int32_t CModFilterFIRModule::maxLatency() const noexcept {
  if (!prepared) return 0;
  return static_cast<std::int32_t>((taps.size() - 1) / 2) + blockLatency();
}

void CModFilterFIRModule::process(const CAudioModuleIO& io) noexcept {
  if (!changesRate()) {
    convolver.process(io.inputs[0], io.output, io.count);
    return;
  }
  if (!running) {
    changeRateOnly(io);
    return;
  }
  // Set on every block because the phase may change between blocks.
  polyphase.setPhase(rateChange->phase);
  polyphase.process(io.inputs[0], io.output, io.count);
}

void CModFilterFIRModule::changeRateOnly(const CAudioModuleIO& io) noexcept {
  const double* in = io.inputs[0];
  double* out = io.output;
  if (rateChange->kind == CModFilterFIRRateChange::CKind::kInterpolate) {
    // io.count counts outputs, so count / 2 inputs are read. Walking down never overwrites an
    // input still to be read when in == out, since index i writes 2i and 2i + 1 and lower inputs
    // are read later. Example: count 4 fills out[2] and out[3] from in[1], then out[0] and out[1]
    // from in[0].
    for (std::int32_t index = io.count / 2 - 1; index >= 0; --index) {
      const double sample = in[index];
      out[2 * index + 1] = 0.0;
      out[2 * index] = CModInterpolator::kGain * sample;
    }
    return;
  }
  // Walking up keeps in == out safe: each write lands at or below what was read.
  const std::int32_t late = rateChange->phase;
  for (std::int32_t index = 0; index < io.count; ++index) {
    // Example: phase 1 with count 2 gives out[0] = lastInput and out[1] = in[1]; phase 0 gives
    // in[0] and in[2].
    const std::int32_t from = 2 * index - late;
    const double sample = from < 0 ? lastInput : in[from];
    out[index] = sample;
  }
  // Read after the loop: index 2 count - 1 lies above every written index, so it survives when in
  // == out.
  if (io.count > 0) lastInput = in[2 * io.count - 1];
}

}  // namespace qln

/*
 * Default behaviour for every process. init records the definition, context, parent and path that
 * the accessors read later. prepare empties the old slots, stores the set-up and sizes the
 * port-major slot arrays from the port counts set before it. Most virtuals give the neutral
 * answer: no latency, no rate shift, not switchable, every port read.
 */
#include "Audio/CAudioProcessBase.h"

#include <algorithm>

namespace qln {

CAudioProcessBase::CAudioProcessBase() = default;
CAudioProcessBase::~CAudioProcessBase() = default;

CErrorPtr CAudioProcessBase::init(const CAudioProcessDefBase& definition,
                                  CAudioProcessContext& context, const CAudioProcessBase* parent,
                                  std::string_view path) {
  def = &definition;
  graphContext = &context;
  parentProcess = parent;
  instancePath = path;
  return nullptr;
}

CErrorPtr CAudioProcessBase::prepare(const CAudioProcessSetup& setup) {
  // Runs before the arrays are resized, so no slot still refers to a buffer from the previous
  // set-up.
  releaseBuffers();
  setupValues = setup;
  // A negative channel count counts as zero and leaves both arrays empty. For example, 2 input
  // ports with 2 channels give 4 input slots.
  const auto channels = static_cast<std::size_t>(std::max(setup.channelCount, 0));
  inputSlots.assign(static_cast<std::size_t>(inputPorts) * channels, CAudioBufferRef());
  outputSlots.assign(static_cast<std::size_t>(outputPorts) * channels, CAudioBufferRef());
  return nullptr;
}

std::int32_t CAudioProcessBase::latency() const noexcept {
  return 0;
}

std::int32_t CAudioProcessBase::latencyAfter(std::int32_t inputLatency) noexcept {
  // An input lag of 3 with shift 1 becomes 6 output samples; with shift -1 it becomes 1, rounded
  // down. latency() is then added.
  return shifted(inputLatency, rateShift()) + latency();
}

std::int32_t CAudioProcessBase::rateShift() const noexcept {
  return 0;
}

std::int32_t CAudioProcessBase::maxRateShift() const {
  return 0;
}

std::int32_t CAudioProcessBase::maxInnerShift() const {
  // A process that only lowers the rate still needs buffers at its input rate, so the result is
  // never below 0.
  return std::max(maxRateShift(), 0);
}

bool CAudioProcessBase::isSwitchable() const {
  return false;
}

bool CAudioProcessBase::isChangePending() const noexcept {
  return false;
}

void CAudioProcessBase::applyChange() noexcept {}

bool CAudioProcessBase::readsInput(std::int32_t) const noexcept {
  return true;
}

void CAudioProcessBase::changeSampleRate(double rate) noexcept {
  setSampleRate(rate);
}

void CAudioProcessBase::reset() noexcept {}

std::int32_t CAudioProcessBase::maxLatency() const {
  return latency();
}

std::int32_t CAudioProcessBase::acquiringSlots() const {
  return 0;
}

std::int32_t CAudioProcessBase::paramSlotCount() const {
  return 0;
}

void CAudioProcessBase::releaseBuffers() noexcept {
  for (CAudioBufferRef& slot : inputSlots) slot.reset();
  releaseOutputs();
}

std::string_view CAudioProcessBase::name() const {
  const std::string_view whole = instancePath;
  // A path without a separator is its own name; "a.b.c" gives "c".
  const std::size_t last = whole.rfind(kPathSeparator);
  return last == std::string_view::npos ? whole : whole.substr(last + 1);
}

void CAudioProcessBase::setInputPortCount(std::int32_t count) {
  // Clamped to at least one port, so port 0 always has slots.
  inputPorts = std::max(count, 1);
}

void CAudioProcessBase::setOutputPortCount(std::int32_t count) {
  outputPorts = std::max(count, 1);
}

const double* CAudioProcessBase::inputData(std::int32_t port, std::int32_t channel) const noexcept {
  if (port >= 0 && port < inputPorts && channel >= 0 && channel < setupValues.channelCount) {
    if (const double* samples = inputSlots[slotIndex(port, channel)].data()) {
      return samples;
    }
  }
  // An out-of-range port or channel, or an empty slot, reads the context's silence buffer.
  return graphContext->silence();
}

void CAudioProcessBase::releaseOutputs() noexcept {
  for (CAudioBufferRef& slot : outputSlots) slot.reset();
}

}  // namespace qln

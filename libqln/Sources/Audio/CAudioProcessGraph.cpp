/*
 * Runs one instance's audio: the init calls build the top and optional output processes, and
 * prepare sizes them and the shared buffer pool. process then cuts host blocks into
 * prepared-length pieces, feeds host channels to the top's port 0, hands every top output port to
 * the output process and copies the last process's port 0 back. The prepared flag gates the audio
 * path to silence until a prepare succeeds.
 */
#include "Audio/CAudioProcessGraph.h"

#include <algorithm>

#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessDefBase.h"

namespace qln {

namespace {

// The host's channels enter at the top process's port 0; each may hold two
// buffers at once, like an acquiring slot.
constexpr std::int32_t kBuffersPerSlot = 2;

}  // namespace

CAudioProcessGraph::CAudioProcessGraph(CAudioParamCollector& collector,
                                       std::vector<CAudioParamCollector::CRemap> remaps)
    : shared(collector, std::move(remaps)) {}

CAudioProcessGraph::~CAudioProcessGraph() {
  // Releases output before top, and both before the shared context whose buffers they hold.
  output.reset();
  top.reset();
}

CErrorPtr CAudioProcessGraph::instantiate(CObject& definition, CAudioProcessContext& context,
                                          std::string_view path,
                                          std::unique_ptr<CAudioProcessBase>& made) {
  const auto* processDef = dynamic_cast<const CAudioProcessDefBase*>(&definition);
  if (!processDef) return QLN_ERROR(CAudioProcess::kMsgProcessDefClassInvalid);
  std::unique_ptr<CAudioProcessBase> created = processDef->createProcess();
  // `made` is replaced only once init succeeds; on failure the previous process stays.
  QLN_TRY(created->init(*processDef, context, nullptr, path));
  made = std::move(created);
  return nullptr;
}

CErrorPtr CAudioProcessGraph::init(CObject& definition, std::string_view path) {
  QLN_TRY(instantiate(definition, shared, path, top));
  // A new process is unprepared, so audio stays silent until prepare runs again.
  prepared = false;
  return nullptr;
}

CErrorPtr CAudioProcessGraph::initOutput(CObject& definition, std::string_view path) {
  QLN_TRY(instantiate(definition, shared, path, output));
  prepared = false;
  return nullptr;
}

void CAudioProcessGraph::setChannelGroups(std::span<const std::int32_t> groups) {
  shared.setChannelGroups(groups);
}

CErrorPtr CAudioProcessGraph::prepare(double sampleRate, std::int32_t maxBlock,
                                      std::int32_t channelCount) {
  prepared = false;
  // Without a top process the graph stays unprepared and outputs silence.
  if (!top) return nullptr;
  CAudioProcessSetup setup;
  setup.sampleRate = sampleRate;
  // Clamped to at least 1, so a zero or negative block or channel count still gives a usable
  // setup.
  setup.maxBlock = std::max(maxBlock, 1);
  setup.channelCount = std::max(channelCount, 1);
  QLN_TRY(top->prepare(setup));
  // Adds one slot per host channel for the input buffers runBlock acquires.
  std::int32_t slots = top->acquiringSlots() + setup.channelCount;
  if (output) {
    // Its ports follow the top process's.
    output->setInputPortCount(top->outputPortCount());
    QLN_TRY(output->prepare(setup));
    slots += output->acquiringSlots();
  }
  std::int32_t fastest = top->maxInnerShift();
  if (output) fastest = std::max(fastest, output->maxInnerShift());
  // Buffers must hold the longest block at the fastest inner rate: maxBlock 512 with shift 2 gives
  // 2048 samples.
  QLN_TRY(shared.prepare(setup, setup.maxBlock << fastest, kBuffersPerSlot * slots));
  prepared = true;
  return nullptr;
}

void CAudioProcessGraph::process(const double* const* inputs, double* const* outputs,
                                 std::int32_t count) noexcept {
  if (!prepared) {
    // Zeroes channelCount channels of the last setup; a null outputs array is skipped.
    for (std::int32_t channel = 0; outputs && channel < shared.setup().channelCount; ++channel) {
      std::fill(outputs[channel], outputs[channel] + count, 0.0);
    }
    return;
  }
  const std::int32_t longest = shared.setup().maxBlock;
  // A count of 1200 with maxBlock 512 runs pieces of 512, 512 and 176 at offsets 0, 512 and 1024.
  for (std::int32_t offset = 0; offset < count; offset += longest) {
    runBlock(inputs, outputs, offset, std::min(longest, count - offset));
  }
}

void CAudioProcessGraph::runBlock(const double* const* inputs, double* const* outputs,
                                  std::int32_t offset, std::int32_t count) noexcept {
  const std::int32_t channels = shared.setup().channelCount;
  for (std::int32_t channel = 0; channel < channels; ++channel) {
    CAudioBufferRef entry = shared.bufferPool().acquire(count);
    // A null host array or channel reads from the context's silence.
    const double* from = inputs && inputs[channel] ? inputs[channel] + offset : shared.silence();
    if (entry) std::copy(from, from + count, entry.data());
    top->input(0, channel) = std::move(entry);
  }
  top->process(count);
  for (std::int32_t channel = 0; channel < channels; ++channel) top->input(0, channel).reset();
  if (output) {
    for (std::int32_t port = 0; port < output->inputPortCount(); ++port) {
      for (std::int32_t channel = 0; channel < channels; ++channel) {
        // Shares each top output buffer with the matching output port; prepare set the port counts
        // equal.
        output->input(port, channel) = top->output(port, channel);
      }
    }
    output->process(count);
    for (std::int32_t port = 0; port < output->inputPortCount(); ++port) {
      for (std::int32_t channel = 0; channel < channels; ++channel) {
        output->input(port, channel).reset();
      }
    }
  }
  for (std::int32_t channel = 0; channel < channels; ++channel) {
    // The host reads port 0 of the output process when there is one, else of the top; a port
    // without a buffer gives silence.
    const double* result = last().output(0, channel).data();
    double* to = outputs[channel] + offset;
    if (result) {
      std::copy(result, result + count, to);
    } else {
      std::fill(to, to + count, 0.0);
    }
  }
}

std::int32_t CAudioProcessGraph::latency() const noexcept {
  if (!top) return 0;
  // The processes run in series, so their latencies add.
  return top->latency() + (output ? output->latency() : 0);
}

}  // namespace qln

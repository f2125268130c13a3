#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessContext.h"

namespace qln {

class CObject;

// One instance's process graph: the top process made from a definition
// (shared::audio.modMain as "plugin.modMain"), optionally an output process
// fed by it (shared::audio.modOutput as "plugin.modOutput"), and the context
// they share. Whoever drives the audio (the wrapper) creates it, prepares it
// and runs it block by block.
//
// The parameters the processes bind live in the instance tree, which must
// outlive the graph: destroy the graph first.
class CAudioProcessGraph {
 public:
  CAudioProcessGraph(CAudioParamCollector& collector,
                     std::vector<CAudioParamCollector::CRemap> remaps);
  ~CAudioProcessGraph();
  CAudioProcessGraph(const CAudioProcessGraph&) = delete;
  CAudioProcessGraph& operator=(const CAudioProcessGraph&) = delete;

  // Instantiates `definition` as the top process at `path`; fails with
  // CAudioProcess::kMsgProcessDefClassInvalid unless it is a process
  // definition. [host main thread]
  CErrorPtr init(CObject& definition, std::string_view path);
  // Instantiates `definition` as the output process at `path`, its inputs
  // fed by the top process's outputs; the host's outputs are then read from
  // it. [host main thread], after init.
  CErrorPtr initOutput(CObject& definition, std::string_view path);

  // Null before init.
  CAudioProcessBase* mainProcess() const { return top.get(); }
  CAudioProcessBase* outputProcess() const { return output.get(); }
  CAudioProcessContext& context() { return shared; }

  // The parameter group of each channel (0 for channels not listed).
  // [host main thread], followed by prepare.
  void setChannelGroups(std::span<const std::int32_t> groups);
  // Sets the sample rate, the longest block and the channel count of every
  // process and makes every buffer the blocks will need. [host main thread],
  // never while process() runs.
  CErrorPtr prepare(double sampleRate, std::int32_t maxBlock, std::int32_t channelCount);
  // Runs `count` samples of each channel from inputs[channel] to
  // outputs[channel] (null inputs read as silence), in blocks of at most the
  // prepared length. Neither allocates nor locks. [audio thread]
  void process(const double* const* inputs, double* const* outputs, std::int32_t count) noexcept;
  // Samples by which the outputs lag the inputs. [audio thread], or between blocks.
  std::int32_t latency() const noexcept;

 private:
  static CErrorPtr instantiate(CObject& definition, CAudioProcessContext& context,
                               std::string_view path, std::unique_ptr<CAudioProcessBase>& made);
  void runBlock(const double* const* inputs, double* const* outputs, std::int32_t offset,
                std::int32_t count) noexcept;
  const CAudioProcessBase& last() const { return output ? *output : *top; }

  // Declared first, so the processes (which hold its buffers) end before it.
  CAudioProcessContext shared;
  std::unique_ptr<CAudioProcessBase> top;
  std::unique_ptr<CAudioProcessBase> output;
  bool prepared = false;
};

}  // namespace qln

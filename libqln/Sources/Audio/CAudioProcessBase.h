#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioBuffer.h"
#include "Audio/CAudioProcessContext.h"
#include "Core/CError.h"

namespace qln {

class CAudioProcessDefBase;

// The base of every process: a composite (CAudioProcess), a terminal over a
// module class (CAudioProcessTerminal) or a plain pass-through (CModNode).
//
// A process has input ports and output ports, each with one buffer slot per
// channel. Before a process runs, its parent fills its input slots (sharing
// the buffers its sources published, or buffers the parent made to align or
// combine them) and empties them after it ran. The process publishes its
// output in its output slots, which it keeps until it runs again; an
// unconnected input slot is empty and reads as silence.
//
// Life cycle: init() [host main thread] once, then prepare()
// [host main thread] whenever the set-up changes, then process() [audio thread] once per
// block; prepare() must not run while process() does. A process's latency()
// is the number of samples by which its output lags its inputs.
//
// Rates. A process may run its output at another rate than its input: at
// 2^rateShift() times it (the resamplers). sampleRate() and maxBlock() are
// those of its input; a block of n input samples gives n x 2^rateShift()
// output samples.
//
// Switchable processes (isSwitchable(): the resamplers, whose rates follow a
// parameter, and the bypass switches, whose choice of input does) never
// change such a configuration on their own: a wanted change is reported
// pending (isChangePending()) and taken when the parent calls applyChange().
// The parent applies it to a standby copy of the process, primes that copy
// and crossfades to it, so the running one never steps (see CAudioProcess).
class CAudioProcessBase {
 public:
  static constexpr double kInitialSampleRate = 1.0;
  static constexpr char kPathSeparator = '.';

  CAudioProcessBase();
  virtual ~CAudioProcessBase();
  CAudioProcessBase(const CAudioProcessBase&) = delete;
  CAudioProcessBase& operator=(const CAudioProcessBase&) = delete;
  CAudioProcessBase(CAudioProcessBase&&) = delete;
  CAudioProcessBase& operator=(CAudioProcessBase&&) = delete;

  // Binds the process to its definition (which must outlive it), its
  // graph's context, its parent (null for the top) and its instance path
  // ("plugin.modMain.modEQ"). Overrides call the base first. [host main thread]
  virtual CErrorPtr init(const CAudioProcessDefBase& definition, CAudioProcessContext& context,
                         const CAudioProcessBase* parent, std::string_view path);
  // Takes the set-up and sizes the port slots; overrides call the base first.
  // [host main thread]
  virtual CErrorPtr prepare(const CAudioProcessSetup& setup);
  // Processes `count` (1..maxBlock) samples from the input slots into the
  // output slots. Never allocates, locks or waits. [audio thread]
  virtual void process(std::int32_t count) noexcept = 0;
  // [audio thread] Samples by which the output lags the inputs now.
  virtual std::int32_t latency() const noexcept;
  // The latency at the output, in output samples, of an input that lags by
  // `inputLatency` input samples. A process that lowers the rate may delay
  // its signal further, so that the result is a whole number of output
  // samples. [audio thread], or between blocks.
  virtual std::int32_t latencyAfter(std::int32_t inputLatency) noexcept;
  // The largest latency() the process can report in any state; sizes the
  // delay lines that align inputs. [host main thread], after prepare.
  virtual std::int32_t maxLatency() const;
  // Output slots whose buffers the process takes from the pool (terminals:
  // one per channel), summed over its children; two buffers per such slot
  // may be alive at once (the new one and the one the previous block shared
  // on), so the graph prepares twice this many. [host main thread], after
  // prepare.
  virtual std::int32_t acquiringSlots() const;
  // Size of the parameter table of the process's module; 0 for processes
  // without one. [any thread]
  virtual std::int32_t paramSlotCount() const;
  // Output rate over input rate as a power of two. [audio thread]
  virtual std::int32_t rateShift() const noexcept;
  // The largest rateShift() the process can take. [host main thread]
  virtual std::int32_t maxRateShift() const;
  // The highest rate anywhere inside the process, as a power of two of its
  // input rate: what the buffers must hold. [host main thread], after prepare.
  virtual std::int32_t maxInnerShift() const;
  // Whether the configuration (rates, inputs read) can change while the
  // process runs; false for every process that is not switchable.
  // [host main thread]
  virtual bool isSwitchable() const;
  // Whether the parameters ask for another configuration than the one in
  // force; lock-free. [audio thread]
  virtual bool isChangePending() const noexcept;
  // Takes the configuration the parameters ask for; parts that start running
  // again start from rest. Never allocates. [audio thread];
  // [host main thread] before prepare.
  virtual void applyChange() noexcept;
  // Whether the configuration in force reads input port `port`; the parent
  // does not run what feeds only ports no one reads. [audio thread], or
  // between blocks.
  virtual bool readsInput(std::int32_t port) const noexcept;
  // The input rate changed while the process runs: what depends on it starts
  // again from rest, without allocating. [audio thread]
  virtual void changeSampleRate(double rate) noexcept;
  // Forgets the signal heard so far, as if prepared again. [audio thread]
  virtual void reset() noexcept;
  // Empties every buffer slot, the children's included, so the pool can be
  // prepared again. [host main thread]; [audio thread] for a child a new
  // sequence leaves out.
  virtual void releaseBuffers() noexcept;

  const CAudioProcessDefBase& definition() const { return *def; }
  CAudioProcessContext& context() const { return *graphContext; }
  const CAudioProcessBase* parent() const { return parentProcess; }
  // The instance path; parameters named by the process live under it.
  const std::string& path() const { return instancePath; }
  // The last name of the path.
  std::string_view name() const;

  double sampleRate() const { return setupValues.sampleRate; }
  std::int32_t maxBlock() const { return setupValues.maxBlock; }
  std::int32_t channelCount() const { return setupValues.channelCount; }

  std::int32_t inputPortCount() const { return inputPorts; }
  std::int32_t outputPortCount() const { return outputPorts; }
  // Set by the parent, which knows the links, before prepare. [host main thread]
  void setInputPortCount(std::int32_t count);

  // An input slot (port < inputPortCount(), channel < channelCount()).
  CAudioBufferRef& input(std::int32_t port, std::int32_t channel) noexcept {
    return inputSlots[slotIndex(port, channel)];
  }
  // An output slot; an empty reference for a port the process lacks.
  const CAudioBufferRef& output(std::int32_t port, std::int32_t channel) const noexcept {
    const bool exists =
        port >= 0 && port < outputPorts && channel >= 0 && channel < setupValues.channelCount;
    return exists ? outputSlots[slotIndex(port, channel)] : none;
  }

 protected:
  // Before prepare. [host main thread]
  void setOutputPortCount(std::int32_t count);
  // The sample rate part of changeSampleRate(). [audio thread]
  void setSampleRate(double rate) noexcept { setupValues.sampleRate = rate; }
  // `count` input samples as output samples. [audio thread]
  static std::int32_t shifted(std::int32_t count, std::int32_t shift) noexcept {
    return shift >= 0 ? count << shift : count >> -shift;
  }
  CAudioBufferRef& outputSlot(std::int32_t port, std::int32_t channel) noexcept {
    return outputSlots[slotIndex(port, channel)];
  }
  // The samples of an input slot, silence for an empty one or a port the
  // process lacks. [audio thread]
  const double* inputData(std::int32_t port, std::int32_t channel) const noexcept;
  // Empties the output slots. [audio thread]
  void releaseOutputs() noexcept;

 private:
  std::size_t slotIndex(std::int32_t port, std::int32_t channel) const noexcept {
    return static_cast<std::size_t>(port * setupValues.channelCount + channel);
  }

  const CAudioProcessDefBase* def = nullptr;
  CAudioProcessContext* graphContext = nullptr;
  const CAudioProcessBase* parentProcess = nullptr;
  std::string instancePath;
  CAudioProcessSetup setupValues{kInitialSampleRate, 1, 1};
  std::int32_t inputPorts = 1;
  std::int32_t outputPorts = 1;
  // Port-major: slot (port, channel) is at port * channelCount + channel.
  std::vector<CAudioBufferRef> inputSlots;
  std::vector<CAudioBufferRef> outputSlots;
  // What output() answers for a port the process lacks.
  CAudioBufferRef none;
};

}  // namespace qln

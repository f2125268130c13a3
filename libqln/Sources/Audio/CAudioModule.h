#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Core/CError.h"

namespace qln {

class CAudioProcessDefBase;
class CAudioProcessTerminalBase;
struct CAudioParamSlot;

// Where a module runs and what it reads: the sample rate and longest block
// of its terminal, its channel, the parameter group of that channel and the
// parameter element of its stack copy (copy index + `stack-index-shift`).
struct CAudioModuleSetup {
  double sampleRate = 1.0;
  std::int32_t maxBlock = 1;
  std::int32_t channel = 0;
  std::int32_t group = 0;
  std::int32_t element = 0;
  // True when the host main thread prepares the module; false when the audio
  // thread restarts it (a spare before a crossfade, a stack copy coming
  // back), which must not allocate.
  bool mayAllocate = true;
};

// One block of one channel: the input ports' samples (port 0 always set, as
// silence when unconnected; other ports null when unconnected) and the output
// to write. The output may be inputs[0] itself (in-place processing).
struct CAudioModuleIO {
  std::span<const double* const> inputs;
  double* output = nullptr;
  std::int32_t count = 0;

  // Null for a port that does not exist or is not connected.
  const double* input(std::int32_t port) const noexcept {
    return port >= 0 && static_cast<std::size_t>(port) < inputs.size()
               ? inputs[static_cast<std::size_t>(port)]
               : nullptr;
  }
};

// The per-channel computation a terminal (CAudioProcessTerminal<Module>)
// runs: one module per channel and stack copy, plus a spare for crossfades.
//
// The virtual operations, in slot order: destructor; init, from the
// definition; prepare, the second preparation hook; updateParams; bindParams.
// The base versions do nothing, except bindParams, which takes the
// terminal's slot table for slot(); a module reads its slots by index and
// needs no binding of its own. The terminal calls them in the order init,
// bindParams, prepare, updateParams when it is prepared; then updateParams
// before a block whenever a bound value changed; and, to start a crossfade,
// prepare and updateParams on the spare module on the audio thread.
//
// A module class also supplies, found by the terminal template at compile
// time (the defaults here are hidden by a module that needs its own):
// - `static constexpr std::int32_t kParamSlotCount`, the size of its table;
// - `void process(const CAudioModuleIO& io) noexcept`, writing io.output
//   (required; the base has none);
// - `std::int32_t passPort() const noexcept`: an input port whose buffer the
//   module hands on unchanged instead of processing, or kNoPassPort; a module
//   whose choice depends on the block (on which ports are connected now, as
//   bypass states switch links from one block to the next) declares
//   `passPort(const CAudioModuleIO& io)` instead, asked with the block's
//   inputs before process;
// - `std::int32_t latency() const noexcept` and `maxLatency()`, in samples.
class CAudioModule {
 public:
  static constexpr std::int32_t kParamSlotCount = 0;
  static constexpr std::int32_t kNoPassPort = -1;
  // Switch-like slots are on from this value up; an unbound one is off.
  static constexpr double kSwitchOnValue = 0.5;

  CAudioModule() = default;
  virtual ~CAudioModule();
  CAudioModule(const CAudioModule&) = delete;
  CAudioModule& operator=(const CAudioModule&) = delete;

  // Reads the definition's attributes. [host main thread]
  virtual CErrorPtr init(const CAudioProcessDefBase& definition);
  // Sizes the module for `setup` and starts it from rest. Called
  // [host main thread] when the set-up changes and again [audio thread] on a spare
  // module with the same set-up before it fades in: must not allocate then.
  virtual void prepare(const CAudioModuleSetup& setup);
  // Recomputes what depends on the bound values, read through slotValue().
  // [audio thread], and [host main thread] while the terminal is prepared.
  virtual void updateParams();
  // Takes the terminal's whole table (paramSlot(0 .. paramSlotCount() - 1)),
  // which slot() then reads; a module that needs more overrides it. [host main thread]
  virtual void bindParams(const CAudioProcessTerminalBase& terminal);

  std::int32_t passPort() const noexcept { return kNoPassPort; }
  std::int32_t latency() const noexcept { return 0; }
  std::int32_t maxLatency() const noexcept { return 0; }

  // The set-up of the last prepare.
  const CAudioModuleSetup& setup() const { return place; }

 protected:
  // Slot `index` of the table bindParams took; null when unbound or outside
  // the table. [audio thread]
  const CAudioParamSlot* slot(std::int32_t index) const noexcept;
  // The slot's value at this module's group and element; `fallback` for an
  // unbound (null) slot. [audio thread]
  double slotValue(const CAudioParamSlot* slot, double fallback) const noexcept;
  // Whether a switch-like slot is on at this module's group and element. [audio thread]
  bool slotSwitch(const CAudioParamSlot* slot) const noexcept;

 private:
  friend class CAudioProcessTerminalBase;

  CAudioModuleSetup place;
  std::vector<const CAudioParamSlot*> slots;
};

}  // namespace qln

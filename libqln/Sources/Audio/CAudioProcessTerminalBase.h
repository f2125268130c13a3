#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Audio/CAudioModule.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamSlot.h"
#include "Audio/CAudioProcessBase.h"

namespace qln {

// The leaf process: wraps a module class (see CAudioProcessTerminal<Module>),
// with one module per channel and stack copy, and does the port, buffer and
// parameter plumbing for it.
//
// Parameters. init() binds slot `index` of the table to the parameter each
// "audio:param-alloc" child names (found through the context, remaps
// applied) and registers a listener on it. A writer changes a parameter under
// the parameter's own lock; inside that change the listener only stores true
// into the slot's atomic flag and into the terminal's. At the start of the
// next block the audio thread exchanges the terminal's flag, then the slot
// flags, and reads the changed slots lock-free through CAudioParam::value()
// at each module's group and element. A module whose values differ from those
// it last took gets updateParams(). So the audio thread never waits for a
// writer's lock and never allocates; a value changed in the middle of the
// exchange raises the flags again and is seen one block later.
//
// Smooth updates. With `is-smooth-update`, a change of a slot whose
// "audio:param-alloc" has `is-smooth-update` keeps the old module running and
// restarts the spare one (prepare, then updateParams), and both run for
// N = round(sample rate x `xfade-length`) samples (halves away from zero):
// output sample n < N is (1/2 - c[n]) old + (1/2 + c[n]) new with the half
// cosine c[n] = -cos(pi n / N) / 2, made by the recursion c[n+1] = k c[n] -
// c[n-1], k = 2 cos(pi / N); from sample N on only the new module is heard and
// the old one becomes the spare. A smooth change that arrives during a
// crossfade waits until it ends.
//
// Stacks. A definition with `is-stacked` and a `stack-param` ("^band-count")
// runs that many copies in series (at least 1, at most the parameter's range
// maximum and kMaxStackCopies, for which modules are made in prepare); copy i
// reads parameter element i + `stack-index-shift`. Without a `stack-param`
// there is one copy. Every module reads the group its channel belongs to
// (CAudioProcessContext::channelGroup).
//
// The terminal outputs one port. A module that hands on an input (passPort)
// costs no copy; otherwise the first copy of a channel writes into a buffer
// from the pool and later copies work in place. `is-terminal-whole` is read
// but channels are processed one by one. The parameters it listens to must
// outlive it.
class CAudioProcessTerminalBase : public CAudioProcessBase {
 public:
  static constexpr const char* kLogRegModuleParamError = "regModuleParam error %i";
  // Stacks never hold more copies than this, whatever their parameter's range.
  static constexpr std::int32_t kMaxStackCopies = 64;

  CAudioProcessTerminalBase();
  ~CAudioProcessTerminalBase() override;

  // Binds the parameter slots and the stack parameter. [host main thread]
  CErrorPtr init(const CAudioProcessDefBase& definition, CAudioProcessContext& context,
                 const CAudioProcessBase* parent, std::string_view path) override;
  // Makes the modules when their number changes (init, bindParams), prepares
  // and updates every one, and computes the crossfade. [host main thread]
  CErrorPtr prepare(const CAudioProcessSetup& setup) override;
  void process(std::int32_t count) noexcept override;
  // Summed over the running copies of channel 0.
  std::int32_t latency() const noexcept override;
  std::int32_t maxLatency() const override;
  std::int32_t acquiringSlots() const override;
  // Both change only what depends on the rate or the history: the modules
  // are prepared again from rest on the audio thread (without allocating)
  // and any crossfade ends.
  void changeSampleRate(double rate) noexcept override;
  void reset() noexcept override;

  // The slot for a module's bindParams: null when no "audio:param-alloc"
  // binds it, and also (with the log line "regModuleParam error <index> //
  // <path>") when the table has no such slot. [host main thread]
  const CAudioParamSlot* paramSlot(std::int32_t index) const;
  // Samples; 0 disables crossfading.
  std::int32_t crossfadeLength() const { return fadeLength; }
  std::int32_t stackCapacity() const { return capacity; }
  // [audio thread], or between blocks.
  std::int32_t copiesRunning(std::int32_t channel) const;
  // The module heard now at (channel, copy); during a crossfade, the new one.
  CAudioModule& activeModule(std::int32_t channel, std::int32_t copy);
  // Whether (channel, copy) is crossfading.
  bool isCrossfading(std::int32_t channel, std::int32_t copy) const;

 protected:
  // The module storage, supplied by CAudioProcessTerminal<Module>.
  // [host main thread] Replaces the modules by `count` new ones.
  virtual void createModules(std::int32_t count) = 0;
  virtual CAudioModule& moduleAt(std::int32_t index) noexcept = 0;
  virtual void runModule(std::int32_t index, const CAudioModuleIO& io) noexcept = 0;
  // Asked with the block's inputs, before the module would run.
  virtual std::int32_t modulePassPort(std::int32_t index,
                                      const CAudioModuleIO& io) const noexcept = 0;
  virtual std::int32_t moduleLatency(std::int32_t index) const noexcept = 0;
  virtual std::int32_t moduleMaxLatency(std::int32_t index) const noexcept = 0;

 private:
  // Marks a slot (or, for kStackSlot, the stack parameter) changed, from
  // inside the parameter's change.
  class CSlotListener : public CAudioParam::CLockedObserver {
   public:
    CSlotListener(CAudioProcessTerminalBase& terminal, std::int32_t slot)
        : owner(terminal), index(slot) {}
    void onChangeLocked(CAudioParam& param, const CAudioParamChange& change) override;

   private:
    CAudioProcessTerminalBase& owner;
    std::int32_t index;
  };
  // The crossfade state of one (channel, copy).
  struct CPlaceState {
    // Which of the two modules is heard (after a crossfade, the new one).
    std::int32_t activeRole = 0;
    std::int32_t fadeLeft = 0;
    double fade = 0.0;
    double fadePrevious = 0.0;
  };

  static constexpr std::int32_t kStackSlot = -1;
  static constexpr std::int32_t kRoles = 2;

  CErrorPtr bindSlots();
  CErrorPtr bindStackParam();
  void listen(CAudioParam& param, std::int32_t slot);
  std::int32_t capacityFor() const;
  CErrorPtr makeModules();
  CAudioModuleSetup setupFor(std::int32_t place) const;
  void restart(std::int32_t place, std::int32_t role, bool mayAllocate);
  std::int32_t copiesWanted(std::int32_t channel) const noexcept;
  void computeCrossfade() noexcept;
  void restartAll() noexcept;

  std::int32_t placeOf(std::int32_t channel, std::int32_t copy) const noexcept {
    return channel * capacity + copy;
  }
  std::int32_t moduleIndex(std::int32_t place, std::int32_t role) const noexcept {
    return place * kRoles + role;
  }

  void refreshStack() noexcept;
  void refreshParams() noexcept;
  void applyChanges(std::int32_t place) noexcept;
  void takeValues(std::int32_t place) noexcept;
  void startCrossfade(std::int32_t place) noexcept;
  void runChannel(std::int32_t channel, std::int32_t count) noexcept;
  void runCrossfade(std::int32_t place, CAudioModuleIO& io, CAudioBufferRef& current, bool& owned,
                    std::int32_t count) noexcept;
  void mix(CPlaceState& state, const double* oldOut, const double* newOut, double* out,
           std::int32_t count) const noexcept;

  // ---- From init ----
  std::vector<CAudioParamSlot> slots;
  std::vector<std::unique_ptr<CSlotListener>> listeners;
  std::vector<CAudioParam*> listened;
  std::unique_ptr<std::atomic<bool>[]> slotChanged;
  std::atomic<bool> paramsChanged{false};
  CAudioParam* stackParam = nullptr;
  std::atomic<bool> stackChanged{false};
  // Slots the table lacks that modules asked for, logged once each.
  mutable std::vector<std::int32_t> reportedSlots;

  // ---- From prepare ----
  std::int32_t capacity = 1;
  std::int32_t modulesMade = 0;
  std::int32_t fadeLength = 0;
  double fadeStep = 0.0;
  std::vector<CPlaceState> places;
  std::vector<std::int32_t> copies;
  // Per place and slot, the value its heard module last took.
  std::vector<double> taken;
  // Per slot, whether this block's refresh saw it changed.
  std::vector<std::uint8_t> changedNow;
  std::vector<const double*> inputPointers;
  std::vector<double> oldOutput;
};

}  // namespace qln

#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessPlan.h"
#include "Audio/CAudioProcessRestructure.h"
#include "Audio/CAudioProcessWiring.h"

namespace qln {

class CAudioParamFilter;
class CAudioProcessBypassStateDef;
class CAudioProcessDef;
class CDSPModDelay;

// A composite process, made from a CAudioProcessDef: it owns its children by
// name and runs them in a sequence computed from the links between their
// ports.
//
// Its parts: CAudioProcessWiring holds the links and what each target is,
// fixed at init; CAudioProcessPlan makes one structure from them and the
// bypass states in force (sequence, active links, rate shifts, latencies);
// CAudioProcessRestructure holds the running and the standby structure and
// steps the switch between them. The composite owns the children, their
// standby copies, the delay lines and the parameters, and runs the lanes.
//
// Sequence and links: as CAudioProcessPlan places and chains them, with
// `is-auto-links` for the automatic chain; children left over by a cycle
// are not run, and the build made by init logs "process seq err // <path>".
//
// Bypass states are evaluated at group 0, element 0 of their parameters. A
// change of such a parameter sets an atomic flag from inside the change; the
// audio thread sees it at the next block and rebuilds links and sequence in
// arrays sized at init, so the new order runs from that block on without an
// allocation or a lock.
//
// Alignment: every child's output lags the composite's input by the latency
// accumulated on its path. A child (or the output) that can receive several
// links delays each earlier one with a CDSPModDelay per link and channel, so
// its inputs arrive time-aligned; several active links into one port are
// summed, averaged or maximised as the target's `input-combo-mode` says.
// latency() is the latency at the output.
//
// Rates: a child runs at its input's rate, 2^shift times the composite's,
// the shift summed over the resamplers on its path (the source of its first
// active link decides; a link from another rate reads as silence). So a
// block of n samples runs each child with n x 2^shift samples. Latencies are
// counted in each child's own samples; a resampler that lowers the rate pads
// its path to whole output samples (latencyAfter).
//
// Switching: a change of a bypass state's parameter, or of a switchable
// child's configuration (a resampler's factor, a bypass switch's input), is
// heard at the next block and never silences the output. Every child that a
// change can touch (its own bypass state, links with bypass states, a
// switchable child, or anything fed by such) has a standby copy, made and
// prepared with it on the host thread and bound to the same parameters. The
// standby lane takes the new configuration and structure, starts from rest
// and is fed the same input from that block on, while the running lane
// still plays; children no change can touch run once for both. When the
// standby lane's latency has elapsed its output is valid, and the output
// crossfades to it over round(0.015 x output rate) samples along the half
// cosine of the terminals' smooth update. Then the lanes trade places, the
// old one stops and becomes the standby, and latency() reports the new
// lane's latency. A change seen while the new lane is still priming restarts
// its priming with the newest state (or drops it when that state is the
// running one); one seen during the crossfade waits for its end. A change
// before the first block after prepare applies at once.
//
// Idle children: a child runs only when its output reaches the composite's
// output through ports its targets read (see readsInput()), so behind a
// bypass that hands on its dry input the processed path stops once the
// crossfade to the dry one has ended; latencies are still counted as if it
// ran, so the dry path stays aligned to it and the reported latency does not
// move. While nothing changes, a block costs only a look at the change flags.
//
// The composite also owns the parameter filters its definition declares.
// The parameters it listens to must outlive it.
class CAudioProcess : public CAudioProcessBase {
 public:
  static constexpr const char* kMsgDupeName =
      "@qlnstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.";
  static constexpr const char* kMsgProcessDefClassInvalid =
      "@qlnstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class "
      "supplied.";
  static constexpr const char* kLogSequenceError = "process seq err";
  // The composite itself as a link end: its input as a source, its output as a target.
  static constexpr std::int32_t kEnclosing = CAudioProcessWiring::kEnclosing;

  CAudioProcess();
  ~CAudioProcess() override;

  // The definition must be a CAudioProcessDef (else kMsgProcessDefClassInvalid):
  // creates and initialises the children, resolves the links, finds the
  // bypass-state parameters, creates the parameter filters and builds the
  // sequence. [host main thread]
  CErrorPtr init(const CAudioProcessDefBase& definition, CAudioProcessContext& context,
                 const CAudioProcessBase* parent, std::string_view path) override;
  // Prepares the children and the delay lines, then builds again.
  CErrorPtr prepare(const CAudioProcessSetup& setup) override;
  void process(std::int32_t count) noexcept override;
  std::int32_t latency() const noexcept override;
  std::int32_t maxLatency() const override;
  std::int32_t acquiringSlots() const override;
  void releaseBuffers() noexcept override;
  std::int32_t rateShift() const noexcept override;
  std::int32_t maxRateShift() const override;
  std::int32_t maxInnerShift() const override;
  void changeSampleRate(double rate) noexcept override;
  void reset() noexcept override;

  // Adds an initialised child under its name; fails with kMsgDupeName when
  // the name is taken. [host main thread]
  CErrorPtr addProcess(std::unique_ptr<CAudioProcessBase> child);
  // Null when there is none.
  CAudioProcessBase* findProcess(std::string_view childName) const;
  // Declaration order.
  std::int32_t childCount() const { return static_cast<std::int32_t>(members.size()); }
  CAudioProcessBase& child(std::int32_t index) const {
    return *members[static_cast<std::size_t>(index)].process;
  }
  // The children the current sequence runs, by index, in order. Read it
  // between blocks.
  std::span<const std::int32_t> sequence() const;
  // The sources of the active links into port `port` of child `target`
  // (kEnclosing: the output), by child index (kEnclosing: the input). Read
  // it between blocks.
  std::vector<std::int32_t> activeSources(std::int32_t target, std::int32_t port) const;
  // The standby copy of child `index`; null for a child no change touches.
  const CAudioProcessBase* spare(std::int32_t index) const {
    return members[static_cast<std::size_t>(index)].spare.get();
  }
  // Bytes the alignment delay lines of this composite hold (not its
  // children's). [host main thread], after prepare.
  std::size_t delayLineBytes() const;
  // Whether the last build placed every child that is not bypassed.
  bool isSequenceComplete() const { return running().plan.isComplete(); }
  // Whether a switch is under way: a standby lane priming or being
  // crossfaded in. [audio thread], or between blocks.
  bool isRestructuring() const { return !restructure.isSteady(); }
  // Whether child `index` runs in the running lane (placed, and its output
  // is heard). Read it between blocks.
  bool isRunning(std::int32_t index) const;

 private:
  using CLink = CAudioProcessWiring::CLink;
  using CLane = CAudioProcessRestructure::CLane;
  // A child: its running copy, and the standby copy of a touched one (null
  // for the others); they trade places when a switch ends.
  struct CMember {
    std::unique_ptr<CAudioProcessBase> process;
    std::unique_ptr<CAudioProcessBase> spare;
  };
  struct CBypassState {
    const CAudioProcessBypassStateDef* definition = nullptr;
    CAudioParam* param = nullptr;
    CAudioParam* andParam = nullptr;
  };
  // Raises the rebuild flag from inside a bypass parameter's change.
  class CStateListener : public CAudioParam::CLockedObserver {
   public:
    explicit CStateListener(std::atomic<bool>& flag) : rebuild(flag) {}
    void onChangeLocked(CAudioParam& param, const CAudioParamChange& change) override;

   private:
    std::atomic<bool>& rebuild;
  };
  // What a lane's plan asks of the copies the lane runs.
  class CLaneNodes : public CAudioProcessPlan::CNodes {
   public:
    CLaneNodes(const CAudioProcess& composite, bool spareLane)
        : owner(composite), spare(spareLane) {}
    std::int32_t rateShift(std::int32_t child) noexcept override;
    bool readsInput(std::int32_t child, std::int32_t port) noexcept override;
    std::int32_t latencyAfter(std::int32_t child, std::int32_t arrival) noexcept override;

   private:
    const CAudioProcess& owner;
    bool spare;
  };

  CErrorPtr createChildren(const CAudioProcessDef& definition);
  CErrorPtr createSpares();
  CErrorPtr resolveLinks(const CAudioProcessDef& definition);
  CErrorPtr resolveEnd(std::string_view processName, const char* message, const std::string& value,
                       std::int32_t& index) const;
  CErrorPtr findBypassStates(const CAudioProcessDef& definition);
  void listenTo(CAudioParam& param);
  CErrorPtr createFilters();
  void applyPortCounts();
  void computeMaxShifts();
  // The child's longest latency in samples of the composite's input rate.
  static std::int32_t inputSamples(const CAudioProcessBase& child);

  CLane& running() noexcept { return restructure.running(); }
  const CLane& running() const { return restructure.running(); }
  CLane& standby() noexcept { return restructure.standby(); }
  const CLane& standby() const { return restructure.standby(); }
  // The copy of child `index` that a lane runs: the standby lane runs the
  // spares of touched children.
  CAudioProcessBase& instance(std::int32_t index, bool spare) const noexcept;
  bool isTouched(std::int32_t target) const noexcept { return wiring.target(target).touched; }

  // Rebuilds a lane from the parameters, with the children's configurations
  // in force; logs a sequence error only when `mayLog`.
  void build(CLane& lane, bool spare, bool mayLog) noexcept;
  void evaluateStates(CLane& lane) const noexcept;
  void propagateRates(CLane& lane, bool spare) noexcept;
  void applyDelays(CLane& lane, bool spare) noexcept;

  // ---- Switching ----
  bool isChangeWaiting(bool spare) const noexcept;
  bool isSameStructure() const noexcept;
  void restartStandby() noexcept;
  void resetForStandby(CLane& next) noexcept;
  void finishSwitch() noexcept;
  void cancelSwitch() noexcept;
  void releaseIdle() noexcept;
  void blendOutputs(std::int32_t count) noexcept;
  double outputRate() const noexcept;

  // ---- Processing ----
  void runLane(CLane& lane, bool spare, std::int32_t count) noexcept;
  void runChild(CLane& lane, bool spare, std::int32_t index, std::int32_t count) noexcept;
  bool runsInPass(std::int32_t index, bool spare) const noexcept;
  std::int32_t alignInputs(CLane& lane, std::int32_t target) noexcept;
  const CAudioBufferRef& sourceOutput(const CLink& link, bool spare, std::int32_t channel) noexcept;
  void wire(CLane& lane, bool spare, std::int32_t target, std::int32_t port, std::int32_t channel,
            CAudioBufferRef& slot, std::int32_t count) noexcept;
  CAudioProcessDefBase::CInputComboMode comboModeOf(std::int32_t target) const noexcept;
  CDSPModDelay& delayLine(const CLane& lane, std::int32_t delaySet, std::int32_t channel) noexcept;
  void resetDelays(const CLane& lane, bool touchedOnly) noexcept;
  void resetDelaysOf(const CLane& lane, std::int32_t target) noexcept;

  // ---- From init ----
  // Whether init got as far as building the running lane.
  bool built = false;
  std::vector<CMember> members;
  std::map<std::string, std::int32_t, std::less<>> childIndices;
  CAudioProcessWiring wiring;
  std::vector<CBypassState> bypassStates;
  std::vector<CAudioParam*> listenedParams;
  std::atomic<bool> rebuildPending{false};
  CStateListener stateListener{rebuildPending};
  std::vector<std::unique_ptr<CAudioParamFilter>> filters;
  // The switchable children, by index.
  std::vector<std::int32_t> switchable;

  CAudioProcessRestructure restructure;

  // What an unconnected source reads.
  CAudioBufferRef unconnected;

  // ---- From prepare ----
  // Per delay line (set, channel), one copy per bank; the standby bank of a
  // set whose target no change touches is never used.
  std::unique_ptr<CDSPModDelay[]> delays;
  // Per delay set and bank, the rate its lines were last given.
  std::vector<double> delayRate;
  std::vector<double> scratch;
  // Whether the children are prepared, so the build may change their rates.
  bool childrenReady = false;
};

}  // namespace qln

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

namespace qln {

class CAudioParamFilter;
class CAudioProcessBypassStateDef;
class CAudioProcessDef;
class CDSPModDelay;

// A composite process, made from a CAudioProcessDef: it owns its children by
// name and runs them in a sequence computed from the links between their
// ports.
//
// Sequence: passes over the children in declaration order place every child
// all of whose input links come from the composite's input or from children
// already placed (in this pass or an earlier one), until a pass places
// nothing; children left over (a cycle) are not run, and the build made by
// init logs "process seq err // <path>".
//
// Links: with `is-auto-links`, the children that are neither out of order nor
// bypassed are chained from input port 0 to the output in declaration order;
// explicit links are added on top, except those that an active bypass state
// disables or that touch a bypassed child. A child whose own bypass state is
// active is neither chained nor run.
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
  static constexpr std::int32_t kEnclosing = -1;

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
  std::int32_t childCount() const { return static_cast<std::int32_t>(children.size()); }
  CAudioProcessBase& child(std::int32_t index) const { return *children[index]; }
  // The children the current sequence runs, by index, in order. Read it
  // between blocks.
  std::span<const std::int32_t> sequence() const;
  // The sources of the active links into port `port` of child `target`
  // (kEnclosing: the output), by child index (kEnclosing: the input). Read
  // it between blocks.
  std::vector<std::int32_t> activeSources(std::int32_t target, std::int32_t port) const;
  // Whether the last build placed every child that is not bypassed.
  bool isSequenceComplete() const { return lanes[live].complete; }
  // Whether a switch is under way: a standby lane priming or being
  // crossfaded in. [audio thread], or between blocks.
  bool isRestructuring() const { return phase != CPhase::kSteady; }
  // Whether child `index` runs in the running lane (placed, and its output
  // is heard). Read it between blocks.
  bool isRunning(std::int32_t index) const;

 private:
  struct CLink {
    std::int32_t source = kEnclosing;
    std::int32_t sourcePort = 0;
    std::int32_t target = kEnclosing;
    std::int32_t targetPort = 0;
    // The bypass states that disable the link: stateIndices[firstState ...].
    std::int32_t firstState = 0;
    std::int32_t stateCount = 0;
    // Its delay lines, one per channel and lane (see delayLine()); -1: none.
    std::int32_t delaySet = -1;
    // Set by the build when the source runs at another rate than the target.
    bool rateMismatch = false;
  };
  enum class CPhase { kSteady, kPriming, kCrossfading };
  struct CBypassState {
    const CAudioProcessBypassStateDef* definition = nullptr;
    CAudioParam* param = nullptr;
    CAudioParam* andParam = nullptr;
  };
  // One structure: what a build makes, in arrays sized at init.
  struct CLane {
    std::vector<std::uint8_t> stateActive;
    std::vector<std::uint8_t> excluded;
    std::vector<std::uint8_t> placed;
    // Per child: its output is heard (see markNeeded()).
    std::vector<std::uint8_t> needed;
    std::vector<CLink> activeLinks;
    std::int32_t activeLinkCount = 0;
    // Active links grouped by (target, port): portStart[slot] .. portStart[slot + 1].
    std::vector<std::int32_t> portStart;
    std::vector<std::int32_t> portCursor;
    std::vector<std::int32_t> byTarget;
    std::vector<std::int32_t> order;
    std::int32_t orderCount = 0;
    bool complete = true;
    std::vector<std::int32_t> outputLatency;
    std::int32_t totalLatency = 0;
    // Per target (children, then the output): the rate shift of its inputs;
    // per child: of its output.
    std::vector<std::int32_t> inShift;
    std::vector<std::int32_t> outShift;
    // Which copy of the delay lines of touched targets the lane uses.
    std::int32_t bank = 0;
    // The standby lane's output, per port and channel, before the crossfade.
    std::vector<CAudioBufferRef> outputs;
  };
  // Raises the rebuild flag from inside a bypass parameter's change.
  class CStateListener : public CAudioParam::CLockedObserver {
   public:
    explicit CStateListener(std::atomic<bool>& flag) : rebuild(flag) {}
    void onChangeLocked(CAudioParam& param, const CAudioParamChange& change) override;

   private:
    std::atomic<bool>& rebuild;
  };

  CErrorPtr createChildren(const CAudioProcessDef& definition);
  CErrorPtr createSpares();
  CErrorPtr resolveLinks(const CAudioProcessDef& definition);
  CErrorPtr resolveEnd(std::string_view processName, const char* message, const std::string& value,
                       std::int32_t& index) const;
  CErrorPtr findBypassStates(const CAudioProcessDef& definition);
  void listenTo(CAudioParam& param);
  CErrorPtr createFilters();
  void findTouched(bool autoLinks);
  void countPorts();
  void planAlignment(bool autoLinks);
  void reserveLane(CLane& lane) const;

  CLane& running() noexcept { return lanes[live]; }
  const CLane& running() const { return lanes[live]; }
  CLane& standby() noexcept { return lanes[1 - live]; }
  const CLane& standby() const { return lanes[1 - live]; }
  // The copy of child `index` that a lane runs: the standby lane runs the
  // spares of touched children.
  CAudioProcessBase& instance(std::int32_t index, bool spare) const noexcept;
  bool isTouched(std::int32_t target) const noexcept;

  // Rebuilds a lane from the parameters, with the children's configurations
  // in force; logs a sequence error only when `mayLog`.
  void build(CLane& lane, bool spare, bool mayLog) noexcept;
  void evaluateStates(CLane& lane) const noexcept;
  void addActiveLink(CLane& lane, const CLink& link) const noexcept;
  void chainAutomatically(CLane& lane) const noexcept;
  bool isDisabled(const CLane& lane, const CLink& link) const noexcept;
  void groupByTarget(CLane& lane) const noexcept;
  void placeChildren(CLane& lane) const noexcept;
  bool isReady(const CLane& lane, std::int32_t childIndex) const noexcept;
  void markNeeded(CLane& lane, bool spare) const noexcept;
  void updateLatencies(CLane& lane, bool spare) noexcept;
  void computeShifts(CLane& lane, bool spare) const noexcept;
  void propagateRates(CLane& lane, bool spare) noexcept;
  void computeMaxShifts();

  // ---- Switching ----
  bool isChangeWaiting(bool spare) const noexcept;
  bool isSameStructure() const noexcept;
  void restartStandby() noexcept;
  void finishSwitch() noexcept;
  void cancelSwitch() noexcept;
  void releaseIdle() noexcept;
  void blendOutputs(std::int32_t count) noexcept;
  std::int32_t outputFadeLength() const noexcept;

  // ---- Processing ----
  void runLane(CLane& lane, bool spare, std::int32_t count) noexcept;
  bool runsInPass(std::int32_t index, bool spare) const noexcept;
  std::int32_t targetIndex(std::int32_t target) const noexcept;
  std::int32_t slotIndex(std::int32_t target, std::int32_t port) const noexcept;
  std::int32_t portsOf(std::int32_t target) const noexcept;
  std::int32_t sourceLatency(const CLane& lane, const CLink& link) const noexcept;
  std::int32_t alignInputs(CLane& lane, std::int32_t target) noexcept;
  const CAudioBufferRef& sourceOutput(const CLink& link, bool spare, std::int32_t channel) noexcept;
  void wire(CLane& lane, bool spare, std::int32_t target, std::int32_t port, std::int32_t channel,
            CAudioBufferRef& slot, std::int32_t count) noexcept;
  CAudioProcessDefBase::CInputComboMode comboModeOf(std::int32_t target) const noexcept;
  CDSPModDelay& delayLine(const CLane& lane, std::int32_t delaySet, std::int32_t channel) noexcept;
  void resetDelays(const CLane& lane, bool touchedOnly) noexcept;
  void resetDelaysOf(const CLane& lane, std::int32_t target) noexcept;

  // ---- From init ----
  const CAudioProcessDef* compositeDef = nullptr;
  // The running copy of each child, and the standby copy of each touched
  // one (null for the others); they trade places when a switch ends.
  std::vector<std::unique_ptr<CAudioProcessBase>> children;
  std::vector<std::unique_ptr<CAudioProcessBase>> spares;
  std::map<std::string, std::int32_t, std::less<>> childIndices;
  std::vector<CLink> explicitLinks;
  std::vector<std::int32_t> stateIndices;
  // Per child: the index of its own bypass state, -1 for none; whether it is chained.
  std::vector<std::int32_t> childBypass;
  std::vector<std::uint8_t> chained;
  // Per child: whether a change can touch it (it then has a spare).
  std::vector<std::uint8_t> touched;
  // The switchable children, by index.
  std::vector<std::int32_t> switchable;
  std::vector<CBypassState> bypassStates;
  std::vector<CAudioParam*> listenedParams;
  std::atomic<bool> rebuildPending{false};
  CStateListener stateListener{rebuildPending};
  std::vector<std::unique_ptr<CAudioParamFilter>> filters;
  // Per target (children, then the output): input ports and their first
  // slot in the per-port arrays.
  std::vector<std::int32_t> portBase;
  std::int32_t portSlotCount = 0;
  // Per target, the delay set of its automatic link; -1 for none.
  std::vector<std::int32_t> autoDelaySet;
  std::int32_t delaySetCount = 0;
  // Per delay set, its target.
  std::vector<std::int32_t> delayTarget;
  // Ports that may take a buffer from the pool to align or combine links.
  std::int32_t combiningPorts = 0;

  // ---- Lanes ----
  CLane lanes[2];
  std::int32_t live = 0;

  // What an unconnected source reads.
  CAudioBufferRef unconnected;

  // ---- From prepare ----
  // Per target, the largest rate shift its inputs can take.
  std::vector<std::int32_t> maxInShift;
  // Per delay line (set, channel), one copy per bank; the standby bank of a
  // set whose target no change touches is never used.
  std::unique_ptr<CDSPModDelay[]> delays;
  // Per delay set and bank, the rate its lines were last given.
  std::vector<double> delayRate;
  std::vector<double> scratch;
  // Whether the children are prepared, so the build may change their rates.
  bool childrenReady = false;

  // ---- Switching, on the audio thread ----
  CPhase phase = CPhase::kSteady;
  // Output samples until the standby lane's output is valid.
  std::int32_t primeLeft = 0;
  std::int32_t fadeLength = 0;
  std::int32_t fadeLeft = 0;
  // The half cosine c[n] and c[n - 1], stepped with fadeStep = 2 cos(pi / N).
  double fade = 0.0;
  double fadePrevious = 0.0;
  double fadeStep = 0.0;
  bool heard = false;
  // Per output sample of a block, the standby lane's weight.
  std::vector<double> envelope;
};

}  // namespace qln

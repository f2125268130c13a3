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
// Restructuring: when a bypass state's parameter or a child's rate is about
// to change, the composite first fades its output out over
// round(0.015 x output rate) samples (half cosine) with the old structure,
// then applies the change at a block boundary (children entering the
// sequence and delay lines of links coming back start from rest), keeps the
// output silent while the old signal drains and the new one settles (the old
// plus the new latency), and fades back in. A change before the first block
// after prepare applies at once.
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
  bool isRateChangePending() const noexcept override;
  void applyRateChange() noexcept override;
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
  bool isSequenceComplete() const { return complete; }
  // Whether the output is fading, silent or fading back in around a change
  // of structure. [audio thread], or between blocks.
  bool isRestructuring() const { return phase != CPhase::kSteady; }

 private:
  struct CLink {
    std::int32_t source = kEnclosing;
    std::int32_t sourcePort = 0;
    std::int32_t target = kEnclosing;
    std::int32_t targetPort = 0;
    // The bypass states that disable the link: stateIndices[firstState ...].
    std::int32_t firstState = 0;
    std::int32_t stateCount = 0;
    // Its delay lines, one per channel, from delays[delaySet * channels]; -1: none.
    std::int32_t delaySet = -1;
    // Set by the build when the source runs at another rate than the target.
    bool rateMismatch = false;
  };
  enum class CPhase { kSteady, kFadingOut, kSilent, kFadingIn };
  struct CBypassState {
    const CAudioProcessBypassStateDef* definition = nullptr;
    CAudioParam* param = nullptr;
    CAudioParam* andParam = nullptr;
  };
  // Raises the rebuild flag from inside a bypass parameter's change.
  class CStateListener : public CAudioParam::CListener {
   public:
    explicit CStateListener(std::atomic<bool>& flag) : rebuild(flag) {}
    void onParamChanged(CAudioParam& param, const CAudioParamChange& change) override;

   private:
    std::atomic<bool>& rebuild;
  };

  CErrorPtr createChildren(const CAudioProcessDef& definition);
  CErrorPtr resolveLinks(const CAudioProcessDef& definition);
  CErrorPtr resolveEnd(std::string_view processName, const char* message, const std::string& value,
                       std::int32_t& index) const;
  CErrorPtr findBypassStates(const CAudioProcessDef& definition);
  void listenTo(CAudioParam& param);
  CErrorPtr createFilters();
  void countPorts();
  void planAlignment(bool autoLinks);
  void reserveBuild();

  // Rebuilds the active links, the sequence and the latencies in the arrays
  // sized by reserveBuild(); logs a sequence error only when `mayLog`.
  void build(bool mayLog) noexcept;
  void evaluateStates() noexcept;
  void addActiveLink(const CLink& link) noexcept;
  void chainAutomatically() noexcept;
  bool isDisabled(const CLink& link) const noexcept;
  void groupByTarget() noexcept;
  void placeChildren() noexcept;
  bool isReady(std::int32_t childIndex) const noexcept;
  void updateLatencies() noexcept;
  void computeShifts() noexcept;
  void propagateRates() noexcept;
  void restartReturning() noexcept;
  void computeMaxShifts();

  void beginRestructure() noexcept;
  void applyRestructure() noexcept;
  void shapeOutputs(std::int32_t count) noexcept;
  double nextGain() noexcept;
  std::int32_t outputFadeLength() const noexcept;

  std::int32_t targetIndex(std::int32_t target) const noexcept;
  std::int32_t slotIndex(std::int32_t target, std::int32_t port) const noexcept;
  std::int32_t portsOf(std::int32_t target) const noexcept;
  std::int32_t sourceLatency(const CLink& link) const noexcept;
  std::int32_t alignInputs(std::int32_t target) noexcept;
  const CAudioBufferRef& sourceOutput(const CLink& link, std::int32_t channel) noexcept;
  void wire(std::int32_t target, std::int32_t port, std::int32_t channel, CAudioBufferRef& slot,
            std::int32_t count) noexcept;
  CAudioProcessDefBase::CInputComboMode comboModeOf(std::int32_t target) const noexcept;
  CDSPModDelay& delayLine(std::int32_t delaySet, std::int32_t channel) noexcept;

  // ---- From init ----
  const CAudioProcessDef* compositeDef = nullptr;
  std::vector<std::unique_ptr<CAudioProcessBase>> children;
  std::map<std::string, std::int32_t, std::less<>> childIndices;
  std::vector<CLink> explicitLinks;
  std::vector<std::int32_t> stateIndices;
  // Per child: the index of its own bypass state, -1 for none; whether it is chained.
  std::vector<std::int32_t> childBypass;
  std::vector<std::uint8_t> chained;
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

  // ---- Built, in arrays sized at init ----
  std::vector<std::uint8_t> stateActive;
  std::vector<std::uint8_t> excluded;
  std::vector<std::uint8_t> placed;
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
  // Per child, whether the previous build placed it; per delay set, whether
  // an active link uses it now and did in the previous build.
  std::vector<std::uint8_t> wasPlaced;
  std::vector<std::uint8_t> delayUsed;
  std::vector<std::uint8_t> delayWasUsed;

  // What an unconnected source reads.
  CAudioBufferRef unconnected;

  // ---- From prepare ----
  // Per target, the largest rate shift its inputs can take.
  std::vector<std::int32_t> maxInShift;
  std::unique_ptr<CDSPModDelay[]> delays;
  // Per delay set, the rate its lines were last given.
  std::vector<double> delayRate;
  std::vector<double> scratch;
  // Whether the children are prepared, so the build may change their rates.
  bool childrenReady = false;

  // ---- Restructuring, on the audio thread ----
  CPhase phase = CPhase::kSteady;
  // Position on the fade, from 0 (silent) to the fade length (full level).
  std::int32_t fadePosition = 0;
  std::int32_t fadeLength = 0;
  std::int32_t silentLeft = 0;
  bool heard = false;
  std::vector<double> envelope;
};

}  // namespace qln

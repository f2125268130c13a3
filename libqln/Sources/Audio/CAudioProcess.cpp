/*
 * Runs a composite audio process whose children are wired by links into two lanes, a running one
 * and a standby one, each with its own routing plan and delay-line bank. init creates the
 * children, resolves links and bypass states, and gives every child touched by a structural change
 * a standby copy. prepare sets each child's rate and block size from the running plan and sizes
 * the delay lines. Each process() call runs the running lane and wires its outputs. When a bypass
 * state or a switchable child has changed, the standby lane is rebuilt and primed, run alongside,
 * crossfaded in, and then swapped in by exchanging each member's process and spare. Bypass-state
 * parameters are observed by a listener that raises a rebuild flag.
 */
#include "Audio/CAudioProcess.h"

#include <algorithm>
#include <cmath>

#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CDSPKernels.h"
#include "Audio/CDSPModDelay.h"
#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Core/CDebugLog.h"

namespace qln {

namespace {

// The running lane's delay lines, and the standby lane's for touched targets.
constexpr std::int32_t kBanks = CAudioProcessRestructure::kLanes;

}  // namespace

CAudioProcess::CAudioProcess() = default;

CAudioProcess::~CAudioProcess() {
  // Children and filters go first: they may listen to parameters too.
  filters.clear();
  // Spares are dropped before the members vector itself is cleared.
  for (CMember& member : members) member.spare.reset();
  members.clear();
  // listenTo keeps this list free of duplicates, so each observer is removed exactly once.
  for (CAudioParam* param : listenedParams) param->removeLockedObserver(stateListener);
}

// The flag is set whatever the parameter or the change; both arguments are ignored.
void CAudioProcess::CStateListener::onChangeLocked(CAudioParam&, const CAudioParamChange&) {
  rebuild.store(true, std::memory_order_release);
}

// `spare` selects the standby copy, and instance falls back to the shared child when there is
// none.
std::int32_t CAudioProcess::CLaneNodes::rateShift(std::int32_t child) noexcept {
  return owner.instance(child, spare).rateShift();
}

bool CAudioProcess::CLaneNodes::readsInput(std::int32_t child, std::int32_t port) noexcept {
  return owner.instance(child, spare).readsInput(port);
}

// A child no change touches keeps the running lane's figure in the standby lane.
std::int32_t CAudioProcess::CLaneNodes::latencyAfter(std::int32_t child,
                                                     std::int32_t arrival) noexcept {
  if (spare && !owner.isTouched(child)) return owner.running().plan.target(child).outputLatency;
  return owner.instance(child, spare).latencyAfter(arrival);
}

// ---- Init ----

CErrorPtr CAudioProcess::init(const CAudioProcessDefBase& definition, CAudioProcessContext& context,
                              const CAudioProcessBase* parent, std::string_view path) {
  QLN_TRY(CAudioProcessBase::init(definition, context, parent, path));
  const auto* composite = dynamic_cast<const CAudioProcessDef*>(&definition);
  if (!composite) return QLN_ERROR(kMsgProcessDefClassInvalid);
  // Children must exist before links are resolved, because resolveEnd looks names up in
  // childIndices.
  QLN_TRY(createChildren(*composite));
  QLN_TRY(resolveLinks(*composite));
  // This runs after the children exist, because it matches each child's bypass state id.
  QLN_TRY(findBypassStates(*composite));
  // createSpares sets the making-standby flag, so standby copies that are composites skip their
  // filters.
  if (!context.isMakingStandby()) QLN_TRY(createFilters());
  wiring.finish(composite->isAutoLinks());
  // This needs wiring.finish, which fixes the port count of each target.
  applyPortCounts();
  // Spares copy the originals' input port counts, so this must follow applyPortCounts.
  QLN_TRY(createSpares());
  restructure.reserve(wiring);
  // Logging of an incomplete sequence is allowed only in this first build. childrenReady is still
  // false, so rates are not pushed to the unprepared children.
  build(running(), false, true);
  built = true;
  return nullptr;
}

CErrorPtr CAudioProcess::createChildren(const CAudioProcessDef& definition) {
  for (const CAudioProcessDefBase* childDef : definition.processDefs()) {
    std::unique_ptr<CAudioProcessBase> created = childDef->createProcess();
    // Child paths nest under this process's path, so a repeated name would repeat a path;
    // addProcess refuses it.
    const std::string childPath = path() + kPathSeparator + childDef->name();
    QLN_TRY(created->init(*childDef, context(), this, childPath));
    QLN_TRY(addProcess(std::move(created)));
  }
  return nullptr;
}

CErrorPtr CAudioProcess::addProcess(std::unique_ptr<CAudioProcessBase> child) {
  const std::string childName(child->name());
  // A duplicate is refused before any index, wiring or member is added.
  if (childIndices.contains(childName)) return QLN_ERROR(kMsgDupeName, childName);
  const auto index = static_cast<std::int32_t>(members.size());
  childIndices.emplace(childName, index);
  // Wiring entries are added in member order, so a child index means the same thing in both.
  wiring.addChild(!child->definition().isOutOfOrder(), child->isSwitchable());
  if (child->isSwitchable()) switchable.push_back(index);
  members.push_back(CMember{std::move(child), nullptr});
  return nullptr;
}

CAudioProcessBase* CAudioProcess::findProcess(std::string_view childName) const {
  const auto found = childIndices.find(childName);
  return found == childIndices.end() ? nullptr : &child(found->second);
}

CErrorPtr CAudioProcess::resolveEnd(std::string_view processName, const char* message,
                                    const std::string& value, std::int32_t& index) const {
  // An empty process name means the composite's own ports (kEnclosing).
  if (processName.empty()) {
    index = kEnclosing;
    return nullptr;
  }
  const auto found = childIndices.find(processName);
  if (found == childIndices.end()) return QLN_ERROR(message, value);
  index = found->second;
  return nullptr;
}

CErrorPtr CAudioProcess::resolveLinks(const CAudioProcessDef& definition) {
  const auto& states = definition.bypassStates();
  std::vector<std::int32_t> linkStates;
  for (const auto& [stateId, linkDef] : definition.links()) {
    const CAudioProcessLinkDef::CEnd& from = linkDef->source();
    const CAudioProcessLinkDef::CEnd& to = linkDef->destination();
    CLink link;
    QLN_TRY(resolveEnd(from.process, CAudioProcessLinkDef::kMsgSrcNameError,
                       linkDef->getAttr(CAudioProcessLinkDef::kAttrSrc), link.source));
    QLN_TRY(resolveEnd(to.process, CAudioProcessLinkDef::kMsgDstNameError,
                       linkDef->getAttr(CAudioProcessLinkDef::kAttrDst), link.target));
    link.sourcePort = from.port;
    link.targetPort = to.port;
    linkStates.clear();
    // Ids that match no bypass state are skipped. The index stored is the position in the
    // definition's list, which is the same order findBypassStates pushes into bypassStates.
    for (const std::int32_t id : linkDef->bypassStateIds()) {
      const auto found = std::find_if(states.begin(), states.end(),
                                      [id](const auto* state) { return state->id() == id; });
      if (found != states.end()) {
        linkStates.push_back(static_cast<std::int32_t>(found - states.begin()));
      }
    }
    wiring.addLink(link, linkStates);
  }
  return nullptr;
}

// A child names its bypass state by id; the first state of that id counts.
CErrorPtr CAudioProcess::findBypassStates(const CAudioProcessDef& definition) {
  for (const CAudioProcessBypassStateDef* stateDef : definition.bypassStates()) {
    CBypassState state;
    state.definition = stateDef;
    QLN_TRY(context().findParam(*this, stateDef->condition().param, state.param));
    listenTo(*state.param);
    // Without an and-condition, andParam stays unset and evaluateStates passes 0.0 in its place.
    if (!stateDef->andCondition().param.empty()) {
      QLN_TRY(context().findParam(*this, stateDef->andCondition().param, state.andParam));
      listenTo(*state.andParam);
    }
    bypassStates.push_back(state);
  }
  // The count is set before setBypassState assigns any child to a state.
  wiring.setStateCount(static_cast<std::int32_t>(bypassStates.size()));
  for (std::int32_t index = 0; index < childCount(); ++index) {
    const std::int32_t id = child(index).definition().bypassStateId();
    const auto found =
        std::find_if(bypassStates.begin(), bypassStates.end(),
                     [id](const CBypassState& state) { return state.definition->id() == id; });
    // A child whose id matches no state gets no bypass state in the wiring.
    if (found != bypassStates.end()) {
      wiring.setBypassState(index, static_cast<std::int32_t>(found - bypassStates.begin()));
    }
  }
  return nullptr;
}

void CAudioProcess::listenTo(CAudioParam& param) {
  // A parameter used by several states is observed only once.
  if (std::find(listenedParams.begin(), listenedParams.end(), &param) != listenedParams.end()) {
    return;
  }
  param.addLockedObserver(stateListener);
  listenedParams.push_back(&param);
}

CErrorPtr CAudioProcess::createFilters() {
  // Only definition children that are CAudioParamFilterDef become filters; other children are
  // skipped.
  for (const CObjectPtr& childObject : definition().children()) {
    auto* filterDef = dynamic_cast<CAudioParamFilterDef*>(childObject.get());
    if (!filterDef) continue;
    std::unique_ptr<CAudioParamFilter> filter;
    QLN_TRY(filterDef->createFilter(context().collector(), path(), filter, context().remaps()));
    filters.push_back(std::move(filter));
  }
  return nullptr;
}

void CAudioProcess::applyPortCounts() {
  for (std::int32_t index = 0; index < childCount(); ++index) {
    child(index).setInputPortCount(wiring.target(index).ports);
  }
  setOutputPortCount(wiring.target(kEnclosing).ports);
}

// The standby copies live at the same paths and bind the same parameters.
CErrorPtr CAudioProcess::createSpares() {
  // The outer flag is saved and restored, so a nested composite leaves its parent's flag as it
  // found it.
  const bool outer = context().isMakingStandby();
  context().setMakingStandby(true);
  CErrorPtr failed;
  // The loop stops at the first failed init, but the flag is still restored before the error is
  // passed on.
  for (std::int32_t index = 0; index < childCount() && !failed; ++index) {
    // Untouched children get no copy, and both lanes share the one instance.
    if (!isTouched(index)) continue;
    CAudioProcessBase& original = child(index);
    std::unique_ptr<CAudioProcessBase> created = original.definition().createProcess();
    failed = created->init(original.definition(), context(), this, original.path());
    created->setInputPortCount(original.inputPortCount());
    members[static_cast<std::size_t>(index)].spare = std::move(created);
  }
  context().setMakingStandby(outer);
  if (failed) return QLN_PASS(failed);
  return nullptr;
}

// ---- Prepare ----

// A child's longest latency is counted in samples of its output at its
// highest rate shift, which runs at least that shift above the composite's
// input (inputs never run below it): so many of the input's samples, rounded
// up, hold it at any rate.
std::int32_t CAudioProcess::inputSamples(const CAudioProcessBase& child) {
  // Negative shifts count as 0. For example, latency 10 at shift 2 gives (10 + 3) >> 2 = 3 input
  // samples.
  const std::int32_t shift = std::max(child.maxRateShift(), 0);
  return (child.maxLatency() + (1 << shift) - 1) >> shift;
}

// Both copies of each child are prepared at the rates the running structure
// gives them, with blocks as long as the fastest rate their inputs can take.
// No arrival at a target lags by more than the children's longest latencies
// together (see inputSamples), which the target's delay lines hold at the
// fastest rate its inputs take.
CErrorPtr CAudioProcess::prepare(const CAudioProcessSetup& setup) {
  QLN_TRY(CAudioProcessBase::prepare(setup));
  childrenReady = false;
  // Any switch under way is dropped, and the delay lines are freed until they are rebuilt below.
  restructure.settle();
  delays.reset();
  for (CMember& member : members) {
    // Pending changes are applied to both copies before the structure is rebuilt.
    member.process->applyChange();
    if (member.spare) member.spare->applyChange();
  }
  // Max shifts must be known before build and before block sizes are derived from
  // wiring.target(...).maxInShift.
  computeMaxShifts();
  // The build below reads the current states, so nothing is left pending.
  rebuildPending.store(false, std::memory_order_release);
  // The sequence error, if any, was logged by init.
  build(running(), false, false);
  std::int32_t longestDelay = 0;
  std::int32_t fastest = wiring.target(kEnclosing).maxInShift;
  for (std::int32_t index = 0; index < childCount(); ++index) {
    const CMember& member = members[static_cast<std::size_t>(index)];
    CAudioProcessSetup childSetup = setup;
    // The rate is the setup rate times 2^inShift; for example 48000 at shift 1 gives 96000, and at
    // -1 gives 24000.
    childSetup.sampleRate = std::ldexp(setup.sampleRate, running().plan.target(index).inShift);
    // The block is sized for the fastest shift this child's input can take, so it fits whichever
    // structure runs; for example 512 at max shift 1 gives 1024.
    childSetup.maxBlock = setup.maxBlock << wiring.target(index).maxInShift;
    QLN_TRY(member.process->prepare(childSetup));
    if (member.spare) QLN_TRY(member.spare->prepare(childSetup));
    longestDelay += inputSamples(*member.process);
    fastest = std::max(fastest, wiring.target(index).maxInShift);
  }
  // At least one sample, shifted by the fastest rate; for example maxBlock 256 at shift 2 gives
  // 1024, which also sizes scratch for wire.
  const std::int32_t longestBlock = std::max(setup.maxBlock, 1) << fastest;
  scratch.assign(static_cast<std::size_t>(longestBlock), 0.0);
  restructure.prepare(longestBlock, outputPortCount() * setup.channelCount);
  const std::int32_t lines = kBanks * wiring.delaySetCount() * setup.channelCount;
  delays.reset(lines > 0 ? new CDSPModDelay[static_cast<std::size_t>(lines)] : nullptr);
  delayRate.assign(static_cast<std::size_t>(kBanks * wiring.delaySetCount()), 0.0);
  for (std::int32_t bank = 0; bank < kBanks; ++bank) {
    for (std::int32_t set = 0; set < wiring.delaySetCount(); ++set) {
      const std::int32_t target = wiring.delayTarget(set);
      // Untouched targets use only bank 0 (see delayLine), so their other-bank lines are left
      // unprepared.
      if (bank > 0 && !isTouched(target)) continue;
      const double rate = std::ldexp(setup.sampleRate, running().plan.target(target).inShift);
      const std::int32_t first = bank * wiring.delaySetCount() + set;
      delayRate[static_cast<std::size_t>(first)] = rate;
      for (std::int32_t channel = 0; channel < setup.channelCount; ++channel) {
        delays[static_cast<std::size_t>(first * setup.channelCount + channel)].prepare(
            rate, longestDelay << wiring.target(target).maxInShift);
      }
    }
  }
  childrenReady = true;
  restructure.setOutputRate(outputRate());
  // The second build, now that children and lines are ready, pushes the running plan's rates and
  // delay amounts to them.
  build(running(), false, false);
  releaseIdle();
  return nullptr;
}

void CAudioProcess::computeMaxShifts() {
  std::vector<std::int32_t> childShifts;
  childShifts.reserve(members.size());
  for (const CMember& member : members) childShifts.push_back(member.process->maxRateShift());
  wiring.computeMaxShifts(childShifts);
}

std::int32_t CAudioProcess::maxLatency() const {
  std::int32_t longest = 0;
  for (const CMember& member : members) longest += member.process->maxLatency();
  // The sum is expressed at the fastest inner rate reached anywhere below this process.
  return longest << maxInnerShift();
}

// Both lanes' children and combining ports, and the output's buffers while
// the lanes are crossfaded.
std::int32_t CAudioProcess::acquiringSlots() const {
  // A combining-port buffer for each bank, plus output buffers for the crossfade, all per channel,
  // then every child copy's own slots.
  std::int32_t slots = (kBanks * wiring.combiningPorts() + outputPortCount()) * channelCount();
  for (const CMember& member : members) {
    slots += member.process->acquiringSlots();
    if (member.spare) slots += member.spare->acquiringSlots();
  }
  return slots;
}

std::size_t CAudioProcess::delayLineBytes() const {
  std::size_t bytes = 0;
  // delays is null when there are no delay sets or before prepare, and then this counts 0 bytes.
  for (std::int32_t line = 0; delays && line < kBanks * wiring.delaySetCount() * channelCount();
       ++line) {
    bytes += delays[static_cast<std::size_t>(line)].ringBytes();
  }
  return bytes;
}

std::int32_t CAudioProcess::rateShift() const noexcept {
  // Before init completes there is no plan, so this reports 0.
  return built ? running().plan.target(kEnclosing).inShift : 0;
}

std::int32_t CAudioProcess::maxRateShift() const {
  return built ? wiring.target(kEnclosing).maxInShift : 0;
}

std::int32_t CAudioProcess::maxInnerShift() const {
  std::int32_t most = maxRateShift();
  for (std::int32_t index = 0; index < childCount(); ++index) {
    // A child's inner shift adds to the shift its input reaches; for example input shift 1 plus
    // inner shift 2 gives 3.
    most = std::max(most, wiring.target(index).maxInShift + child(index).maxInnerShift());
  }
  return std::max(most, 0);
}

void CAudioProcess::changeSampleRate(double rate) noexcept {
  setSampleRate(rate);
  // The switch is dropped first, so only the running lane gets the new rates.
  cancelSwitch();
  restructure.setOutputRate(outputRate());
  propagateRates(running(), false);
  reset();
}

void CAudioProcess::reset() noexcept {
  // Only running copies and all delay lines are reset. setHeard(false) lets the next restart
  // switch at once, without priming.
  cancelSwitch();
  for (const CMember& member : members) member.process->reset();
  for (std::int32_t line = 0; delays && line < kBanks * wiring.delaySetCount() * channelCount();
       ++line) {
    delays[static_cast<std::size_t>(line)].reset();
  }
  restructure.setHeard(false);
}

void CAudioProcess::releaseBuffers() noexcept {
  for (const CMember& member : members) {
    member.process->releaseBuffers();
    if (member.spare) member.spare->releaseBuffers();
  }
  restructure.releaseOutputs();
  CAudioProcessBase::releaseBuffers();
}

std::int32_t CAudioProcess::latency() const noexcept {
  return running().plan.latency();
}

std::span<const std::int32_t> CAudioProcess::sequence() const {
  return running().plan.sequence();
}

std::vector<std::int32_t> CAudioProcess::activeSources(std::int32_t target,
                                                       std::int32_t port) const {
  std::vector<std::int32_t> sources;
  for (const CLink& link : running().plan.linksInto(target, port)) sources.push_back(link.source);
  return sources;
}

bool CAudioProcess::isRunning(std::int32_t index) const {
  return running().plan.isRunning(index);
}

CAudioProcessBase& CAudioProcess::instance(std::int32_t index, bool spare) const noexcept {
  const CMember& member = members[static_cast<std::size_t>(index)];
  // Untouched children have no spare, so both lanes reach the same instance.
  return spare && member.spare ? *member.spare : *member.process;
}

// ---- Build ----

void CAudioProcess::build(CLane& lane, bool spare, bool mayLog) noexcept {
  // States are read from the parameters, then the route, rates, latencies and delay amounts are
  // derived from them in that order.
  evaluateStates(lane);
  CLaneNodes nodes(*this, spare);
  lane.plan.route(nodes);
  if (!lane.plan.isComplete() && mayLog) {
    CDebugLog::instance().write(CDebugLog::kContextFormat, kLogSequenceError, path().c_str());
  }
  if (childrenReady) propagateRates(lane, spare);
  lane.plan.measure(nodes);
  applyDelays(lane, spare);
}

void CAudioProcess::evaluateStates(CLane& lane) const noexcept {
  for (std::size_t index = 0; index < bypassStates.size(); ++index) {
    const CBypassState& state = bypassStates[index];
    const double value = state.param->value(0, 0);
    const double andValue = state.andParam ? state.andParam->value(0, 0) : 0.0;
    lane.plan.setState(static_cast<std::int32_t>(index),
                       state.definition->isActive(value, andValue));
  }
}

// The standby lane sets the rates of its own copies and delay lines only.
void CAudioProcess::propagateRates(CLane& lane, bool spare) noexcept {
  for (const std::int32_t index : lane.plan.sequence()) {
    if (spare && !isTouched(index)) continue;
    const double rate = std::ldexp(sampleRate(), lane.plan.target(index).inShift);
    CAudioProcessBase& childProcess = instance(index, spare);
    if (childProcess.sampleRate() != rate) childProcess.changeSampleRate(rate);
  }
  for (std::int32_t set = 0; delays && set < wiring.delaySetCount(); ++set) {
    const std::int32_t target = wiring.delayTarget(set);
    if (spare && !isTouched(target)) continue;
    // Touched targets use this lane's bank, while untouched ones share bank 0.
    const std::int32_t bank = isTouched(target) ? lane.bank : 0;
    const auto at = static_cast<std::size_t>(bank * wiring.delaySetCount() + set);
    const double rate = std::ldexp(sampleRate(), lane.plan.target(target).inShift);
    // Lines already at this rate are not told to change it again.
    if (delayRate[at] == rate) continue;
    delayRate[at] = rate;
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      delayLine(lane, set, channel).changeSampleRate(rate);
    }
  }
}

// The delay amounts of the plan's latencies apply at once before the first
// block; the standby lane leaves those of untouched targets, which the
// running lane shares, alone.
void CAudioProcess::applyDelays(CLane& lane, bool spare) noexcept {
  for (const std::int32_t index : lane.plan.sequence()) {
    // The standby lane leaves the delay amounts of untouched children, which it shares with the
    // running lane, to the running lane.
    if (!spare || isTouched(index)) alignInputs(lane, index);
  }
  alignInputs(lane, kEnclosing);
}

// ---- Switching ----

double CAudioProcess::outputRate() const noexcept {
  return std::ldexp(sampleRate(), rateShift());
}

// `spare`: asked of the standby lane's copies, while it primes.
bool CAudioProcess::isChangeWaiting(bool spare) const noexcept {
  // The acquire load pairs with the release stores of rebuildPending in this file.
  if (rebuildPending.load(std::memory_order_acquire)) return true;
  return std::any_of(switchable.begin(), switchable.end(), [this, spare](std::int32_t index) {
    return instance(index, spare).isChangePending();
  });
}

// Whether the standby lane, as just built, is the running structure.
bool CAudioProcess::isSameStructure() const noexcept {
  // Same states and no pending switchable change mean the rebuilt lane would run exactly what runs
  // now.
  if (!standby().plan.hasSameStates(running().plan)) return false;
  return std::none_of(switchable.begin(), switchable.end(),
                      [this](std::int32_t index) { return child(index).isChangePending(); });
}

// Builds the standby lane from the newest state and starts it from rest.
void CAudioProcess::restartStandby() noexcept {
  // The flag is cleared before the build reads the states.
  rebuildPending.store(false, std::memory_order_release);
  for (const CMember& member : members) {
    if (member.spare) member.spare->applyChange();
  }
  CLane& next = standby();
  build(next, true, false);
  // Nothing would change, so no switch starts and the standby copies give back their buffers.
  if (isSameStructure()) {
    restructure.settle();
    releaseIdle();
    return;
  }
  resetForStandby(next);
  // If nothing has been heard since reset or prepare, there is nothing to fade from, so the lanes
  // swap at once.
  if (!restructure.isHeard()) {
    finishSwitch();
    return;
  }
  // Priming runs for the new plan's latency before the standby lane is heard.
  restructure.startPriming(next.plan.latency());
}

// What the standby lane runs starts from rest: its own copies, the children
// idle in the running lane, and the delay lines of touched targets.
void CAudioProcess::resetForStandby(CLane& next) noexcept {
  for (std::int32_t index = 0; index < childCount(); ++index) {
    if (!next.plan.isRunning(index)) continue;
    CMember& member = members[static_cast<std::size_t>(index)];
    if (member.spare) {
      member.spare->reset();
    } else if (!running().plan.target(index).needed) {
      member.process->reset();
      resetDelaysOf(next, index);
    }
  }
  resetDelays(next, true);
}

// Resets the lane's delay lines: of touched targets only, or of all.
void CAudioProcess::resetDelays(const CLane& lane, bool touchedOnly) noexcept {
  for (std::int32_t set = 0; delays && set < wiring.delaySetCount(); ++set) {
    if (touchedOnly && !isTouched(wiring.delayTarget(set))) continue;
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      delayLine(lane, set, channel).reset();
    }
  }
}

void CAudioProcess::resetDelaysOf(const CLane& lane, std::int32_t target) noexcept {
  for (std::int32_t set = 0; delays && set < wiring.delaySetCount(); ++set) {
    if (wiring.delayTarget(set) != target) continue;
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      delayLine(lane, set, channel).reset();
    }
  }
}

// The standby lane becomes the running one; the old one stops.
void CAudioProcess::finishSwitch() noexcept {
  for (CMember& member : members) {
    // The old running copy becomes the spare that the next switch rebuilds.
    if (member.spare) std::swap(member.process, member.spare);
  }
  restructure.takeOver();
  releaseIdle();
}

// A switch under way is dropped; the change is looked at again next block.
void CAudioProcess::cancelSwitch() noexcept {
  // When no switch is under way there is nothing to cancel, and the flag stays as it is.
  if (restructure.isSteady()) return;
  restructure.settle();
  // Raising the flag makes the next process() rebuild the standby lane from the current state.
  rebuildPending.store(true, std::memory_order_release);
  releaseIdle();
}

// What does not run keeps no buffers of the pool.
void CAudioProcess::releaseIdle() noexcept {
  for (std::int32_t index = 0; index < childCount(); ++index) {
    const CMember& member = members[static_cast<std::size_t>(index)];
    if (!running().plan.isRunning(index)) member.process->releaseBuffers();
    if (member.spare) member.spare->releaseBuffers();
  }
  restructure.releaseOutputs();
}

// The output is (1/2 - c) running + (1/2 + c) standby, as the terminals'
// smooth update.
void CAudioProcess::blendOutputs(std::int32_t count) noexcept {
  // Until the standby lane is heard, its outputs are only cleared.
  const bool heardStandby = restructure.advance(count);
  CLane& next = standby();
  for (std::int32_t port = 0; heardStandby && port < outputPortCount(); ++port) {
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      CAudioBufferRef& slot = outputSlot(port, channel);
      const CAudioBufferRef& other =
          next.outputs[static_cast<std::size_t>(port * channelCount() + channel)];
      CAudioBufferRef mixed = context().bufferPool().acquire(count);
      // With no free buffer, the running output stays unmixed for this channel.
      if (!mixed) continue;
      // A missing buffer on either side counts as silence.
      restructure.blend(slot ? slot.data() : context().silence(),
                        other ? other.data() : context().silence(), mixed.data(), count);
      slot = std::move(mixed);
    }
  }
  for (CAudioBufferRef& buffer : next.outputs) buffer.reset();
}

// ---- Processing ----

// Targets no change touches share one set of lines between the lanes.
CDSPModDelay& CAudioProcess::delayLine(const CLane& lane, std::int32_t delaySet,
                                       std::int32_t channel) noexcept {
  // Untouched targets share bank 0, so both lanes drive the same lines.
  const std::int32_t bank = isTouched(wiring.delayTarget(delaySet)) ? lane.bank : 0;
  return delays[static_cast<std::size_t>(
      (bank * wiring.delaySetCount() + delaySet) * channelCount() + channel)];
}

// The latest arrival among the target's active links; each delayed link
// waits for it.
std::int32_t CAudioProcess::alignInputs(CLane& lane, std::int32_t target) noexcept {
  const std::int32_t arrival = lane.plan.arrival(target);
  if (!delays) return arrival;
  for (const CLink& link : lane.plan.linksInto(target)) {
    if (link.delaySet < 0) continue;
    // Each link is delayed by how much earlier its source arrives; for example arrival 12 and
    // source latency 5 give a delay of 7.
    const std::int32_t amount = arrival - lane.plan.sourceLatency(link);
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      CDSPModDelay& line = delayLine(lane, link.delaySet, channel);
      // The amount is set only when it differs from the current one.
      if (line.delay() != amount) line.setDelay(amount);
    }
  }
  return arrival;
}

const CAudioBufferRef& CAudioProcess::sourceOutput(const CLink& link, bool spare,
                                                   std::int32_t channel) noexcept {
  // A link whose rates disagree feeds the unconnected buffer.
  if (link.rateMismatch) return unconnected;
  if (link.source != kEnclosing)
    return instance(link.source, spare).output(link.sourcePort, channel);
  // A link to an enclosing input port beyond the current count feeds the unconnected buffer.
  if (link.sourcePort < inputPortCount()) return input(link.sourcePort, channel);
  return unconnected;
}

CAudioProcessDefBase::CInputComboMode CAudioProcess::comboModeOf(
    std::int32_t target) const noexcept {
  const CAudioProcessDefBase& targetDef =
      target == kEnclosing ? definition() : child(target).definition();
  return targetDef.inputComboMode();
}

// One link is shared as it is; delayed or several links are written into a
// buffer of the pool. Without a free buffer the first link is shared.
void CAudioProcess::wire(CLane& lane, bool spare, std::int32_t target, std::int32_t port,
                         std::int32_t channel, CAudioBufferRef& slot, std::int32_t count) noexcept {
  const std::span<const CLink> links = lane.plan.linksInto(target, port);
  if (links.empty()) {
    slot.reset();
    return;
  }
  const CLink& firstLink = links.front();
  // A single undelayed link shares the source's buffer without copying it.
  if (links.size() == 1 && (firstLink.delaySet < 0 || !delays)) {
    slot = sourceOutput(firstLink, spare, channel);
    return;
  }
  CAudioBufferRef mixed = context().bufferPool().acquire(count);
  if (!mixed) {
    slot = sourceOutput(firstLink, spare, channel);
    return;
  }
  const CAudioProcessDefBase::CInputComboMode mode = comboModeOf(target);
  double* into = mixed.data();
  for (const CLink& link : links) {
    const bool isFirst = &link == &firstLink;
    const double* source = sourceOutput(link, spare, channel).data();
    if (!source) source = context().silence();
    const double* contribution = source;
    if (link.delaySet >= 0 && delays) {
      // The first link is delayed straight into the mix; later ones go through scratch, which
      // prepare sized to the longest block.
      double* delayed = isFirst ? into : scratch.data();
      delayLine(lane, link.delaySet, channel).process(source, delayed, count);
      contribution = delayed;
    }
    if (isFirst) {
      // A delayed first link is already in `into`, so it is not copied again.
      if (contribution != into) std::copy(contribution, contribution + count, into);
    } else if (mode == CAudioProcessDefBase::kComboModeMaximum) {
      for (std::int32_t index = 0; index < count; ++index) {
        into[index] = std::max(into[index], contribution[index]);
      }
    } else {
      CDSPKernels::accumulate(contribution, into, count);
    }
  }
  // Average mode divides the sum by the link count; for example 3 links scale it by 1/3.
  if (mode == CAudioProcessDefBase::kComboModeAverage && links.size() > 1) {
    CDSPKernels::scaleOffset(into, into, 1.0 / static_cast<double>(links.size()), 0.0, count);
  }
  slot = std::move(mixed);
}

// The running lane's pass also runs the untouched children that only the
// standby lane needs; the standby lane's runs its own copies.
bool CAudioProcess::runsInPass(std::int32_t index, bool spare) const noexcept {
  const bool neededNext = standby().plan.target(index).needed;
  // The standby pass runs only its own copies of touched children that its plan needs.
  if (spare) return isTouched(index) && neededNext;
  if (running().plan.target(index).needed) return true;
  // During a switch, an untouched child needed only by the standby lane runs here once, and both
  // lanes read its output.
  return !restructure.isSteady() && !isTouched(index) && neededNext;
}

void CAudioProcess::runChild(CLane& lane, bool spare, std::int32_t index,
                             std::int32_t count) noexcept {
  CAudioProcessBase& childProcess = instance(index, spare);
  const std::int32_t samples = shifted(count, lane.plan.target(index).inShift);
  const std::int32_t arrival = alignInputs(lane, index);
  for (std::int32_t port = 0; port < childProcess.inputPortCount(); ++port) {
    // Ports the child does not read get an empty slot instead of a wired buffer.
    const bool read = childProcess.readsInput(port);
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      if (read) {
        wire(lane, spare, index, port, channel, childProcess.input(port, channel), samples);
      } else {
        childProcess.input(port, channel).reset();
      }
    }
  }
  childProcess.process(samples);
  // The latency after this block is recorded, so later targets in the sequence align to it.
  lane.plan.setOutputLatency(index, childProcess.latencyAfter(arrival));
  for (std::int32_t port = 0; port < childProcess.inputPortCount(); ++port) {
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      // Input slots are cleared after processing, so the buffers go back before the next child
      // runs.
      childProcess.input(port, channel).reset();
    }
  }
}

void CAudioProcess::runLane(CLane& lane, bool spare, std::int32_t count) noexcept {
  for (const std::int32_t index : lane.plan.sequence()) {
    if (runsInPass(index, spare)) {
      runChild(lane, spare, index, count);
    } else if (spare && !isTouched(index)) {
      // A skipped shared child takes its latency from the running lane, so downstream alignment in
      // the standby lane stays right.
      lane.plan.setOutputLatency(index, running().plan.target(index).outputLatency);
    }
  }
  // The lane's latency is the latest arrival at the composite's outputs.
  lane.plan.setLatency(alignInputs(lane, kEnclosing));
}

void CAudioProcess::process(std::int32_t count) noexcept {
  // A steady process starts a switch when a change waits, and a priming one restarts on a newer
  // change; a change during the fade waits until the switch finishes.
  if (restructure.isSteady()) {
    if (isChangeWaiting(false)) restartStandby();
  } else if (restructure.isPriming() && isChangeWaiting(true)) {
    restartStandby();
  }
  releaseOutputs();
  runLane(running(), false, count);
  // Outputs run at the composite's own rate shift, not at any child's.
  const std::int32_t samples = shifted(count, rateShift());
  for (std::int32_t port = 0; port < outputPortCount(); ++port) {
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      wire(running(), false, kEnclosing, port, channel, outputSlot(port, channel), samples);
    }
  }
  if (!restructure.isSteady()) {
    CLane& next = standby();
    runLane(next, true, count);
    for (std::int32_t port = 0; port < outputPortCount(); ++port) {
      for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
        wire(next, true, kEnclosing, port, channel,
             next.outputs[static_cast<std::size_t>(port * channelCount() + channel)], samples);
      }
    }
    blendOutputs(samples);
    // Once the fade completes, the standby lane takes over and the old copies become spares.
    if (restructure.isFadeDone()) finishSwitch();
  }
  // From here on, a later restart primes and crossfades instead of swapping at once.
  restructure.setHeard(true);
}

}  // namespace qln

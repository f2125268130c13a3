#include "Audio/CAudioProcess.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

// Switches crossfade over 15 ms of output time.
constexpr double kFadeSeconds = 0.015;
// The half cosine starts at -1/2 (only the running lane heard).
constexpr double kFadeStart = -0.5;
// The running lane's delay lines, and the standby lane's for touched targets.
constexpr std::int32_t kBanks = 2;

}  // namespace

CAudioProcess::CAudioProcess() = default;

CAudioProcess::~CAudioProcess() {
  // Children and filters go first: they may listen to parameters too.
  filters.clear();
  spares.clear();
  children.clear();
  for (CAudioParam* param : listenedParams) param->removeLockedObserver(stateListener);
}

void CAudioProcess::CStateListener::onChangeLocked(CAudioParam&, const CAudioParamChange&) {
  rebuild.store(true, std::memory_order_release);
}

// ---- Init ----

CErrorPtr CAudioProcess::init(const CAudioProcessDefBase& definition, CAudioProcessContext& context,
                              const CAudioProcessBase* parent, std::string_view path) {
  QLN_TRY(CAudioProcessBase::init(definition, context, parent, path));
  const auto* composite = dynamic_cast<const CAudioProcessDef*>(&definition);
  if (!composite) return QLN_ERROR(kMsgProcessDefClassInvalid);
  compositeDef = composite;
  QLN_TRY(createChildren(*composite));
  QLN_TRY(resolveLinks(*composite));
  QLN_TRY(findBypassStates(*composite));
  if (!context.isMakingStandby()) QLN_TRY(createFilters());
  countPorts();
  findTouched(composite->isAutoLinks());
  QLN_TRY(createSpares());
  planAlignment(composite->isAutoLinks());
  for (std::int32_t index = 0; index < kBanks; ++index) {
    reserveLane(lanes[index]);
    lanes[index].bank = index;
  }
  maxInShift.assign(children.size() + 1, 0);
  build(running(), false, true);
  return nullptr;
}

CErrorPtr CAudioProcess::createChildren(const CAudioProcessDef& definition) {
  for (const CAudioProcessDefBase* childDef : definition.processDefs()) {
    std::unique_ptr<CAudioProcessBase> created = childDef->createProcess();
    const std::string childPath = path() + kPathSeparator + childDef->name();
    QLN_TRY(created->init(*childDef, context(), this, childPath));
    QLN_TRY(addProcess(std::move(created)));
  }
  return nullptr;
}

CErrorPtr CAudioProcess::addProcess(std::unique_ptr<CAudioProcessBase> child) {
  const std::string childName(child->name());
  if (childIndices.contains(childName)) return QLN_ERROR(kMsgDupeName, childName);
  childIndices.emplace(childName, static_cast<std::int32_t>(children.size()));
  childBypass.push_back(-1);
  chained.push_back(child->definition().isOutOfOrder() ? 0 : 1);
  children.push_back(std::move(child));
  spares.emplace_back();
  return nullptr;
}

CAudioProcessBase* CAudioProcess::findProcess(std::string_view childName) const {
  const auto found = childIndices.find(childName);
  return found == childIndices.end() ? nullptr : children[found->second].get();
}

CErrorPtr CAudioProcess::resolveEnd(std::string_view processName, const char* message,
                                    const std::string& value, std::int32_t& index) const {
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
    link.firstState = static_cast<std::int32_t>(stateIndices.size());
    for (const std::int32_t id : linkDef->bypassStateIds()) {
      const auto& states = definition.bypassStates();
      for (std::size_t index = 0; index < states.size(); ++index) {
        if (states[index]->id() == id) {
          stateIndices.push_back(static_cast<std::int32_t>(index));
          break;
        }
      }
    }
    link.stateCount = static_cast<std::int32_t>(stateIndices.size()) - link.firstState;
    explicitLinks.push_back(link);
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
    if (!stateDef->andCondition().param.empty()) {
      QLN_TRY(context().findParam(*this, stateDef->andCondition().param, state.andParam));
      listenTo(*state.andParam);
    }
    bypassStates.push_back(state);
  }
  for (std::size_t childIndex = 0; childIndex < children.size(); ++childIndex) {
    const std::int32_t id = children[childIndex]->definition().bypassStateId();
    for (std::size_t index = 0; index < bypassStates.size(); ++index) {
      if (bypassStates[index].definition->id() == id) {
        childBypass[childIndex] = static_cast<std::int32_t>(index);
        break;
      }
    }
  }
  return nullptr;
}

void CAudioProcess::listenTo(CAudioParam& param) {
  if (std::find(listenedParams.begin(), listenedParams.end(), &param) != listenedParams.end()) {
    return;
  }
  param.addLockedObserver(stateListener);
  listenedParams.push_back(&param);
}

CErrorPtr CAudioProcess::createFilters() {
  for (const CObjectPtr& child : definition().children()) {
    auto* filterDef = dynamic_cast<CAudioParamFilterDef*>(child.get());
    if (!filterDef) continue;
    std::unique_ptr<CAudioParamFilter> filter;
    QLN_TRY(filterDef->createFilter(context().collector(), path(), filter, context().remaps()));
    filters.push_back(std::move(filter));
  }
  return nullptr;
}

// Input ports of each child and output ports of the composite follow the
// highest port a link names; the automatic chain uses port 0.
void CAudioProcess::countPorts() {
  const std::int32_t childTotal = childCount();
  std::vector<std::int32_t> ports(static_cast<std::size_t>(childTotal) + 1, 1);
  for (const CLink& link : explicitLinks) {
    std::int32_t& known = ports[static_cast<std::size_t>(targetIndex(link.target))];
    known = std::max(known, link.targetPort + 1);
  }
  portBase.assign(ports.size() + 1, 0);
  for (std::size_t target = 0; target < ports.size(); ++target) {
    portBase[target + 1] = portBase[target] + ports[target];
  }
  portSlotCount = portBase.back();
  for (std::int32_t index = 0; index < childTotal; ++index) {
    children[static_cast<std::size_t>(index)]->setInputPortCount(
        ports[static_cast<std::size_t>(index)]);
  }
  setOutputPortCount(ports.back());
}

// A child is touched when a change can alter it or what reaches it: its own
// bypass state, a link into it with bypass states, a switchable child, or a
// source that is touched itself (with automatic links, any touched child
// chained before it, as the chain skips bypassed children).
void CAudioProcess::findTouched(bool autoLinks) {
  const std::size_t childTotal = children.size();
  touched.assign(childTotal, 0);
  switchable.clear();
  for (std::size_t index = 0; index < childTotal; ++index) {
    if (children[index]->isSwitchable()) switchable.push_back(static_cast<std::int32_t>(index));
    if (childBypass[index] >= 0 || children[index]->isSwitchable()) touched[index] = 1;
  }
  for (const CLink& link : explicitLinks) {
    if (link.stateCount > 0 && link.target != kEnclosing) {
      touched[static_cast<std::size_t>(link.target)] = 1;
    }
  }
  for (bool spread = true; spread;) {
    spread = false;
    auto mark = [&](std::size_t index) {
      if (!touched[index]) spread = true;
      touched[index] = 1;
    };
    for (const CLink& link : explicitLinks) {
      if (link.source != kEnclosing && link.target != kEnclosing &&
          touched[static_cast<std::size_t>(link.source)]) {
        mark(static_cast<std::size_t>(link.target));
      }
    }
    bool touchedBefore = false;
    for (std::size_t index = 0; autoLinks && index < childTotal; ++index) {
      if (!chained[index]) continue;
      if (touchedBefore) mark(index);
      touchedBefore = touchedBefore || touched[index];
    }
  }
}

// The standby copies live at the same paths and bind the same parameters.
CErrorPtr CAudioProcess::createSpares() {
  const bool outer = context().isMakingStandby();
  context().setMakingStandby(true);
  CErrorPtr failed;
  for (std::size_t index = 0; index < children.size() && !failed; ++index) {
    if (!touched[index]) continue;
    const CAudioProcessDefBase& childDef = children[index]->definition();
    std::unique_ptr<CAudioProcessBase> created = childDef.createProcess();
    failed = created->init(childDef, context(), this, children[index]->path());
    created->setInputPortCount(children[index]->inputPortCount());
    spares[index] = std::move(created);
  }
  context().setMakingStandby(outer);
  if (failed) return QLN_PASS(failed);
  return nullptr;
}

// A target that can receive more than one link (over every bypass state)
// gets a delay set for each of them; a port that can receive several links,
// or any delayed one, takes a buffer to combine them into.
void CAudioProcess::planAlignment(bool autoLinks) {
  const std::size_t targets = static_cast<std::size_t>(childCount()) + 1;
  std::vector<std::int32_t> perTarget(targets, 0);
  std::vector<std::int32_t> perPort(static_cast<std::size_t>(portSlotCount), 0);
  std::vector<std::uint8_t> hasAuto(targets, 0);
  for (std::size_t target = 0; target < targets; ++target) {
    hasAuto[target] = autoLinks && (target + 1 == targets || chained[target]) ? 1 : 0;
    perTarget[target] += hasAuto[target];
    perPort[static_cast<std::size_t>(portBase[target])] += hasAuto[target];
  }
  for (const CLink& link : explicitLinks) {
    ++perTarget[static_cast<std::size_t>(targetIndex(link.target))];
    ++perPort[static_cast<std::size_t>(slotIndex(link.target, link.targetPort))];
  }
  delaySetCount = 0;
  delayTarget.clear();
  autoDelaySet.assign(targets, -1);
  for (std::size_t target = 0; target < targets; ++target) {
    if (perTarget[target] >= 2 && hasAuto[target]) {
      autoDelaySet[target] = delaySetCount++;
      delayTarget.push_back(static_cast<std::int32_t>(target));
    }
  }
  for (CLink& link : explicitLinks) {
    const std::int32_t target = targetIndex(link.target);
    if (perTarget[static_cast<std::size_t>(target)] >= 2) {
      link.delaySet = delaySetCount++;
      delayTarget.push_back(target);
    }
  }
  combiningPorts = 0;
  for (std::size_t target = 0; target < targets; ++target) {
    for (std::int32_t slot = portBase[target]; slot < portBase[target + 1]; ++slot) {
      const std::int32_t links = perPort[static_cast<std::size_t>(slot)];
      if (links >= 2 || (links == 1 && perTarget[target] >= 2)) ++combiningPorts;
    }
  }
}

void CAudioProcess::reserveLane(CLane& lane) const {
  const auto childTotal = children.size();
  lane.stateActive.assign(bypassStates.size(), 0);
  lane.excluded.assign(childTotal, 0);
  lane.placed.assign(childTotal, 0);
  lane.needed.assign(childTotal, 0);
  lane.activeLinks.assign(explicitLinks.size() + childTotal + 1, CLink());
  lane.portStart.assign(static_cast<std::size_t>(portSlotCount) + 1, 0);
  lane.portCursor.assign(static_cast<std::size_t>(portSlotCount), 0);
  lane.byTarget.assign(lane.activeLinks.size(), 0);
  lane.order.assign(childTotal, 0);
  lane.outputLatency.assign(childTotal, 0);
  lane.inShift.assign(childTotal + 1, 0);
  lane.outShift.assign(childTotal, 0);
}

// ---- Prepare ----

// Both copies of each child are prepared at the rates the running structure
// gives them, with blocks as long as the fastest rate their inputs can take;
// delay lines hold the children's longest latencies at the fastest rate
// inside.
CErrorPtr CAudioProcess::prepare(const CAudioProcessSetup& setup) {
  QLN_TRY(CAudioProcessBase::prepare(setup));
  childrenReady = false;
  phase = CPhase::kSteady;
  delays.reset();
  for (std::size_t index = 0; index < children.size(); ++index) {
    children[index]->applyChange();
    if (spares[index]) spares[index]->applyChange();
  }
  computeMaxShifts();
  rebuildPending.store(false, std::memory_order_release);
  // The sequence error, if any, was logged by init.
  build(running(), false, false);
  std::int32_t longestDelay = 0;
  std::int32_t fastest = 0;
  for (std::int32_t index = 0; index < childCount(); ++index) {
    const auto at = static_cast<std::size_t>(index);
    CAudioProcessSetup childSetup = setup;
    childSetup.sampleRate = std::ldexp(setup.sampleRate, running().inShift[at]);
    childSetup.maxBlock = setup.maxBlock << maxInShift[at];
    QLN_TRY(children[at]->prepare(childSetup));
    if (spares[at]) QLN_TRY(spares[at]->prepare(childSetup));
    longestDelay += children[at]->maxLatency();
    fastest = std::max(fastest, maxInShift[at]);
  }
  fastest = std::max(fastest, maxInShift.back());
  const std::size_t longestBlock = static_cast<std::size_t>(std::max(setup.maxBlock, 1)) << fastest;
  scratch.assign(longestBlock, 0.0);
  envelope.assign(longestBlock, 0.0);
  const std::int32_t lines = kBanks * delaySetCount * setup.channelCount;
  delays.reset(lines > 0 ? new CDSPModDelay[static_cast<std::size_t>(lines)] : nullptr);
  delayRate.assign(static_cast<std::size_t>(kBanks * delaySetCount), 0.0);
  for (std::int32_t bank = 0; bank < kBanks; ++bank) {
    for (std::int32_t set = 0; set < delaySetCount; ++set) {
      const std::int32_t target = delayTarget[static_cast<std::size_t>(set)];
      if (bank > 0 && !isTouched(target)) continue;
      const double rate =
          std::ldexp(setup.sampleRate, running().inShift[static_cast<std::size_t>(target)]);
      delayRate[static_cast<std::size_t>(bank * delaySetCount + set)] = rate;
      for (std::int32_t channel = 0; channel < setup.channelCount; ++channel) {
        delays[static_cast<std::size_t>((bank * delaySetCount + set) * setup.channelCount +
                                        channel)]
            .prepare(rate, longestDelay << fastest);
      }
    }
  }
  for (CLane& lane : lanes) {
    lane.outputs.assign(static_cast<std::size_t>(outputPortCount() * setup.channelCount),
                        CAudioBufferRef());
  }
  childrenReady = true;
  heard = false;
  fadeLength = outputFadeLength();
  build(running(), false, false);
  releaseIdle();
  return nullptr;
}

// The largest shift each target's inputs can take over every bypass state:
// over each link that may reach it, the source's largest output shift.
void CAudioProcess::computeMaxShifts() {
  const std::int32_t childTotal = childCount();
  std::vector<std::int32_t> maxOut(static_cast<std::size_t>(childTotal), 0);
  const bool autoLinks = compositeDef->isAutoLinks();
  for (std::int32_t pass = 0; pass <= childTotal; ++pass) {
    for (std::int32_t target = 0; target <= childTotal; ++target) {
      const bool isOutput = target == childTotal;
      std::int32_t most = 0;
      for (const CLink& link : explicitLinks) {
        if (targetIndex(link.target) != target || link.source == kEnclosing) continue;
        most = std::max(most, maxOut[static_cast<std::size_t>(link.source)]);
      }
      if (autoLinks && (isOutput || chained[static_cast<std::size_t>(target)])) {
        for (std::int32_t source = 0; source < target; ++source) {
          if (chained[static_cast<std::size_t>(source)]) {
            most = std::max(most, maxOut[static_cast<std::size_t>(source)]);
          }
        }
      }
      maxInShift[static_cast<std::size_t>(target)] = most;
      if (!isOutput) {
        maxOut[static_cast<std::size_t>(target)] =
            most + std::max(children[static_cast<std::size_t>(target)]->maxRateShift(), 0);
      }
    }
  }
}

std::int32_t CAudioProcess::maxLatency() const {
  std::int32_t longest = 0;
  for (const auto& childProcess : children) longest += childProcess->maxLatency();
  return longest << maxInnerShift();
}

// Both lanes' children and combining ports, and the output's buffers while
// the lanes are crossfaded.
std::int32_t CAudioProcess::acquiringSlots() const {
  std::int32_t slots = (kBanks * combiningPorts + outputPortCount()) * channelCount();
  for (std::size_t index = 0; index < children.size(); ++index) {
    slots += children[index]->acquiringSlots();
    if (spares[index]) slots += spares[index]->acquiringSlots();
  }
  return slots;
}

std::int32_t CAudioProcess::rateShift() const noexcept {
  return lanes[live].inShift.empty() ? 0 : lanes[live].inShift.back();
}

std::int32_t CAudioProcess::maxRateShift() const {
  return maxInShift.empty() ? 0 : maxInShift.back();
}

std::int32_t CAudioProcess::maxInnerShift() const {
  std::int32_t most = maxRateShift();
  for (std::int32_t index = 0; index < childCount(); ++index) {
    most = std::max(most, maxInShift[static_cast<std::size_t>(index)] +
                              children[static_cast<std::size_t>(index)]->maxInnerShift());
  }
  return std::max(most, 0);
}

void CAudioProcess::changeSampleRate(double rate) noexcept {
  setSampleRate(rate);
  cancelSwitch();
  fadeLength = outputFadeLength();
  propagateRates(running(), false);
  reset();
}

void CAudioProcess::reset() noexcept {
  cancelSwitch();
  for (const auto& childProcess : children) childProcess->reset();
  for (std::int32_t line = 0; delays && line < kBanks * delaySetCount * channelCount(); ++line) {
    delays[static_cast<std::size_t>(line)].reset();
  }
  heard = false;
}

void CAudioProcess::releaseBuffers() noexcept {
  for (const auto& childProcess : children) childProcess->releaseBuffers();
  for (const auto& spare : spares) {
    if (spare) spare->releaseBuffers();
  }
  for (CLane& lane : lanes) {
    for (CAudioBufferRef& buffer : lane.outputs) buffer.reset();
  }
  CAudioProcessBase::releaseBuffers();
}

std::int32_t CAudioProcess::latency() const noexcept {
  return lanes[live].totalLatency;
}

std::span<const std::int32_t> CAudioProcess::sequence() const {
  return {running().order.data(), static_cast<std::size_t>(running().orderCount)};
}

std::vector<std::int32_t> CAudioProcess::activeSources(std::int32_t target,
                                                       std::int32_t port) const {
  const CLane& lane = running();
  std::vector<std::int32_t> sources;
  const std::int32_t slot = slotIndex(target, port);
  for (std::int32_t entry = lane.portStart[static_cast<std::size_t>(slot)];
       entry < lane.portStart[static_cast<std::size_t>(slot) + 1]; ++entry) {
    sources.push_back(
        lane.activeLinks[static_cast<std::size_t>(lane.byTarget[static_cast<std::size_t>(entry)])]
            .source);
  }
  return sources;
}

bool CAudioProcess::isRunning(std::int32_t index) const {
  const auto at = static_cast<std::size_t>(index);
  return running().placed[at] && running().needed[at];
}

CAudioProcessBase& CAudioProcess::instance(std::int32_t index, bool spare) const noexcept {
  const auto at = static_cast<std::size_t>(index);
  return spare && spares[at] ? *spares[at] : *children[at];
}

bool CAudioProcess::isTouched(std::int32_t target) const noexcept {
  return target == kEnclosing || target == childCount() ||
         touched[static_cast<std::size_t>(target)] != 0;
}

// ---- Build ----

void CAudioProcess::build(CLane& lane, bool spare, bool mayLog) noexcept {
  evaluateStates(lane);
  for (std::size_t index = 0; index < lane.excluded.size(); ++index) {
    const std::int32_t state = childBypass[index];
    lane.excluded[index] = state >= 0 && lane.stateActive[static_cast<std::size_t>(state)] ? 1 : 0;
  }
  lane.activeLinkCount = 0;
  if (compositeDef->isAutoLinks()) chainAutomatically(lane);
  for (const CLink& link : explicitLinks) {
    if (!isDisabled(lane, link)) addActiveLink(lane, link);
  }
  groupByTarget(lane);
  placeChildren(lane);
  if (!lane.complete && mayLog) {
    CDebugLog::instance().write(CDebugLog::kContextFormat, kLogSequenceError, path().c_str());
  }
  computeShifts(lane, spare);
  if (childrenReady) propagateRates(lane, spare);
  markNeeded(lane, spare);
  updateLatencies(lane, spare);
}

// In sequence order, each child takes the shift of its first active link
// (port 0 first); links from other rates are marked.
void CAudioProcess::computeShifts(CLane& lane, bool spare) const noexcept {
  auto settle = [this, &lane](std::int32_t target) {
    const std::int32_t first = lane.portStart[static_cast<std::size_t>(slotIndex(target, 0))];
    const std::int32_t last =
        lane.portStart[static_cast<std::size_t>(slotIndex(target, 0) + portsOf(target))];
    const std::size_t at = static_cast<std::size_t>(targetIndex(target));
    if (first < last) {
      const CLink& decisive = lane.activeLinks[static_cast<std::size_t>(
          lane.byTarget[static_cast<std::size_t>(first)])];
      lane.inShift[at] = decisive.source == kEnclosing
                             ? 0
                             : lane.outShift[static_cast<std::size_t>(decisive.source)];
    } else {
      lane.inShift[at] = 0;
    }
    for (std::int32_t entry = first; entry < last; ++entry) {
      CLink& link = lane.activeLinks[static_cast<std::size_t>(
          lane.byTarget[static_cast<std::size_t>(entry)])];
      const std::int32_t shift =
          link.source == kEnclosing ? 0 : lane.outShift[static_cast<std::size_t>(link.source)];
      link.rateMismatch = shift != lane.inShift[at];
    }
  };
  for (std::int32_t step = 0; step < lane.orderCount; ++step) {
    const std::int32_t index = lane.order[static_cast<std::size_t>(step)];
    settle(index);
    lane.outShift[static_cast<std::size_t>(index)] =
        lane.inShift[static_cast<std::size_t>(index)] + instance(index, spare).rateShift();
  }
  settle(kEnclosing);
}

// The standby lane sets the rates of its own copies and delay lines only.
void CAudioProcess::propagateRates(CLane& lane, bool spare) noexcept {
  for (std::int32_t step = 0; step < lane.orderCount; ++step) {
    const std::int32_t index = lane.order[static_cast<std::size_t>(step)];
    if (spare && !isTouched(index)) continue;
    const double rate = std::ldexp(sampleRate(), lane.inShift[static_cast<std::size_t>(index)]);
    CAudioProcessBase& child = instance(index, spare);
    if (child.sampleRate() != rate) child.changeSampleRate(rate);
  }
  for (std::int32_t set = 0; delays && set < delaySetCount; ++set) {
    const std::int32_t target = delayTarget[static_cast<std::size_t>(set)];
    if (spare && !isTouched(target)) continue;
    const std::int32_t bank = isTouched(target) ? lane.bank : 0;
    const auto at = static_cast<std::size_t>(bank * delaySetCount + set);
    const double rate =
        std::ldexp(sampleRate(), lane.inShift[static_cast<std::size_t>(targetIndex(target))]);
    if (delayRate[at] == rate) continue;
    delayRate[at] = rate;
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      delayLine(lane, set, channel).changeSampleRate(rate);
    }
  }
}

// From the output back: a child is needed when an active link takes its
// output into a port that a needed target reads.
void CAudioProcess::markNeeded(CLane& lane, bool spare) const noexcept {
  std::fill(lane.needed.begin(), lane.needed.end(), std::uint8_t{0});
  auto markSources = [this, &lane, spare](std::int32_t target) {
    const std::int32_t first = lane.portStart[static_cast<std::size_t>(slotIndex(target, 0))];
    const std::int32_t last =
        lane.portStart[static_cast<std::size_t>(slotIndex(target, 0) + portsOf(target))];
    for (std::int32_t entry = first; entry < last; ++entry) {
      const CLink& link = lane.activeLinks[static_cast<std::size_t>(
          lane.byTarget[static_cast<std::size_t>(entry)])];
      if (link.source == kEnclosing) continue;
      if (target != kEnclosing && !instance(target, spare).readsInput(link.targetPort)) continue;
      lane.needed[static_cast<std::size_t>(link.source)] = 1;
    }
  };
  markSources(kEnclosing);
  for (std::int32_t step = lane.orderCount - 1; step >= 0; --step) {
    const std::int32_t index = lane.order[static_cast<std::size_t>(step)];
    if (lane.needed[static_cast<std::size_t>(index)]) markSources(index);
  }
}

void CAudioProcess::evaluateStates(CLane& lane) const noexcept {
  for (std::size_t index = 0; index < bypassStates.size(); ++index) {
    const CBypassState& state = bypassStates[index];
    const double value = state.param->value(0, 0);
    const double andValue = state.andParam ? state.andParam->value(0, 0) : 0.0;
    lane.stateActive[index] = state.definition->isActive(value, andValue) ? 1 : 0;
  }
}

void CAudioProcess::addActiveLink(CLane& lane, const CLink& link) const noexcept {
  lane.activeLinks[static_cast<std::size_t>(lane.activeLinkCount++)] = link;
}

void CAudioProcess::chainAutomatically(CLane& lane) const noexcept {
  CLink link;
  std::int32_t previous = kEnclosing;
  for (std::int32_t index = 0; index < childCount(); ++index) {
    if (!chained[static_cast<std::size_t>(index)] ||
        lane.excluded[static_cast<std::size_t>(index)]) {
      continue;
    }
    link.source = previous;
    link.target = index;
    link.delaySet = autoDelaySet[static_cast<std::size_t>(index)];
    addActiveLink(lane, link);
    previous = index;
  }
  link.source = previous;
  link.target = kEnclosing;
  link.delaySet = autoDelaySet.back();
  addActiveLink(lane, link);
}

bool CAudioProcess::isDisabled(const CLane& lane, const CLink& link) const noexcept {
  for (const std::int32_t end : {link.source, link.target}) {
    if (end != kEnclosing && lane.excluded[static_cast<std::size_t>(end)]) return true;
  }
  for (std::int32_t index = 0; index < link.stateCount; ++index) {
    const std::int32_t state = stateIndices[static_cast<std::size_t>(link.firstState + index)];
    if (lane.stateActive[static_cast<std::size_t>(state)]) return true;
  }
  return false;
}

void CAudioProcess::groupByTarget(CLane& lane) const noexcept {
  std::fill(lane.portStart.begin(), lane.portStart.end(), 0);
  for (std::int32_t index = 0; index < lane.activeLinkCount; ++index) {
    const CLink& link = lane.activeLinks[static_cast<std::size_t>(index)];
    ++lane.portStart[static_cast<std::size_t>(slotIndex(link.target, link.targetPort)) + 1];
  }
  for (std::size_t slot = 1; slot < lane.portStart.size(); ++slot) {
    lane.portStart[slot] += lane.portStart[slot - 1];
  }
  std::copy(lane.portStart.begin(), lane.portStart.end() - 1, lane.portCursor.begin());
  for (std::int32_t index = 0; index < lane.activeLinkCount; ++index) {
    const CLink& link = lane.activeLinks[static_cast<std::size_t>(index)];
    std::int32_t& cursor =
        lane.portCursor[static_cast<std::size_t>(slotIndex(link.target, link.targetPort))];
    lane.byTarget[static_cast<std::size_t>(cursor++)] = index;
  }
}

void CAudioProcess::placeChildren(CLane& lane) const noexcept {
  std::fill(lane.placed.begin(), lane.placed.end(), 0);
  lane.orderCount = 0;
  bool progress = true;
  while (progress) {
    progress = false;
    for (std::int32_t index = 0; index < childCount(); ++index) {
      const auto at = static_cast<std::size_t>(index);
      if (lane.placed[at] || lane.excluded[at] || !isReady(lane, index)) continue;
      lane.placed[at] = 1;
      lane.order[static_cast<std::size_t>(lane.orderCount++)] = index;
      progress = true;
    }
  }
  const auto runnable = static_cast<std::int32_t>(
      std::count(lane.excluded.begin(), lane.excluded.end(), std::uint8_t{0}));
  lane.complete = lane.orderCount == runnable;
}

bool CAudioProcess::isReady(const CLane& lane, std::int32_t childIndex) const noexcept {
  const std::int32_t first = lane.portStart[static_cast<std::size_t>(slotIndex(childIndex, 0))];
  const std::int32_t last =
      lane.portStart[static_cast<std::size_t>(slotIndex(childIndex, 0) + portsOf(childIndex))];
  for (std::int32_t entry = first; entry < last; ++entry) {
    const CLink& link =
        lane.activeLinks[static_cast<std::size_t>(lane.byTarget[static_cast<std::size_t>(entry)])];
    if (link.source != kEnclosing && !lane.placed[static_cast<std::size_t>(link.source)]) {
      return false;
    }
  }
  return true;
}

// Latencies as the sequence would produce them with the children's current
// latencies, idle children included, so a path that stops running still
// sets the alignment; sets the lane's delay amounts, which apply at once
// before the first block. A child no change touches keeps the running
// lane's figures in the standby lane.
void CAudioProcess::updateLatencies(CLane& lane, bool spare) noexcept {
  std::fill(lane.outputLatency.begin(), lane.outputLatency.end(), 0);
  for (std::int32_t step = 0; step < lane.orderCount; ++step) {
    const std::int32_t index = lane.order[static_cast<std::size_t>(step)];
    const auto at = static_cast<std::size_t>(index);
    if (spare && !isTouched(index)) {
      lane.outputLatency[at] = running().outputLatency[at];
      continue;
    }
    lane.outputLatency[at] = instance(index, spare).latencyAfter(alignInputs(lane, index));
  }
  lane.totalLatency = alignInputs(lane, kEnclosing);
}

// ---- Switching ----

std::int32_t CAudioProcess::outputFadeLength() const noexcept {
  const long length = std::lround(std::ldexp(sampleRate(), rateShift()) * kFadeSeconds);
  return static_cast<std::int32_t>(std::max(length, 1L));
}

// `spare`: asked of the standby lane's copies, while it primes.
bool CAudioProcess::isChangeWaiting(bool spare) const noexcept {
  if (rebuildPending.load(std::memory_order_acquire)) return true;
  for (const std::int32_t index : switchable) {
    if (instance(index, spare).isChangePending()) return true;
  }
  return false;
}

// Whether the standby lane, as just built, is the running structure.
bool CAudioProcess::isSameStructure() const noexcept {
  if (standby().stateActive != running().stateActive) return false;
  for (const std::int32_t index : switchable) {
    if (children[static_cast<std::size_t>(index)]->isChangePending()) return false;
  }
  return true;
}

// Builds the standby lane from the newest state and starts it from rest.
void CAudioProcess::restartStandby() noexcept {
  rebuildPending.store(false, std::memory_order_release);
  for (const auto& spare : spares) {
    if (spare) spare->applyChange();
  }
  CLane& next = standby();
  build(next, true, false);
  if (isSameStructure()) {
    phase = CPhase::kSteady;
    releaseIdle();
    return;
  }
  for (std::int32_t index = 0; index < childCount(); ++index) {
    const auto at = static_cast<std::size_t>(index);
    if (!next.placed[at] || !next.needed[at]) continue;
    if (spares[at]) {
      spares[at]->reset();
    } else if (!running().needed[at]) {
      // Idle in the running lane: it starts again for the standby one.
      children[at]->reset();
      resetDelaysOf(next, index);
    }
  }
  resetDelays(next, true);
  if (!heard) {
    finishSwitch();
    return;
  }
  primeLeft = next.totalLatency;
  fadeLeft = 0;
  phase = CPhase::kPriming;
}

// Resets the lane's delay lines: of touched targets only, or of all.
void CAudioProcess::resetDelays(const CLane& lane, bool touchedOnly) noexcept {
  for (std::int32_t set = 0; delays && set < delaySetCount; ++set) {
    const std::int32_t target = delayTarget[static_cast<std::size_t>(set)];
    if (touchedOnly && !isTouched(target)) continue;
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      delayLine(lane, set, channel).reset();
    }
  }
}

void CAudioProcess::resetDelaysOf(const CLane& lane, std::int32_t target) noexcept {
  for (std::int32_t set = 0; delays && set < delaySetCount; ++set) {
    if (delayTarget[static_cast<std::size_t>(set)] != target) continue;
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      delayLine(lane, set, channel).reset();
    }
  }
}

// The standby lane becomes the running one; the old one stops.
void CAudioProcess::finishSwitch() noexcept {
  for (std::size_t index = 0; index < children.size(); ++index) {
    if (spares[index]) std::swap(children[index], spares[index]);
  }
  live = 1 - live;
  phase = CPhase::kSteady;
  primeLeft = 0;
  fadeLeft = 0;
  releaseIdle();
}

// A switch under way is dropped; the change is looked at again next block.
void CAudioProcess::cancelSwitch() noexcept {
  if (phase == CPhase::kSteady) return;
  phase = CPhase::kSteady;
  rebuildPending.store(true, std::memory_order_release);
  releaseIdle();
}

// What does not run keeps no buffers of the pool.
void CAudioProcess::releaseIdle() noexcept {
  for (std::size_t index = 0; index < children.size(); ++index) {
    if (!running().placed[index] || !running().needed[index]) children[index]->releaseBuffers();
    if (spares[index]) spares[index]->releaseBuffers();
  }
  for (CLane& lane : lanes) {
    for (CAudioBufferRef& buffer : lane.outputs) buffer.reset();
  }
}

// Steps the priming count and the crossfade per output sample; the output
// is (1/2 - c) running + (1/2 + c) standby, as the terminals' smooth update.
void CAudioProcess::blendOutputs(std::int32_t count) noexcept {
  bool heardStandby = false;
  for (std::int32_t index = 0; index < count; ++index) {
    double weight = 0.0;
    if (phase == CPhase::kPriming && primeLeft > 0) {
      --primeLeft;
    } else {
      if (phase == CPhase::kPriming) {
        phase = CPhase::kCrossfading;
        fadeLeft = fadeLength;
        fadeStep = 2.0 * std::cos(std::numbers::pi / fadeLength);
        fade = kFadeStart;
        // c[-1] = -cos(-pi / N) / 2 = k c[0] / 2.
        fadePrevious = kFadeStart * fadeStep / 2.0;
      }
      weight = 1.0;
      if (fadeLeft > 0) {
        weight = 0.5 + fade;
        const double next = fadeStep * fade - fadePrevious;
        fadePrevious = fade;
        fade = next;
        --fadeLeft;
      }
    }
    envelope[static_cast<std::size_t>(index)] = weight;
    heardStandby = heardStandby || weight != 0.0;
  }
  CLane& next = standby();
  for (std::int32_t port = 0; heardStandby && port < outputPortCount(); ++port) {
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      CAudioBufferRef& slot = outputSlot(port, channel);
      const CAudioBufferRef& other =
          next.outputs[static_cast<std::size_t>(port * channelCount() + channel)];
      CAudioBufferRef mixed = context().bufferPool().acquire(count);
      if (!mixed) continue;
      const double* from = slot ? slot.data() : context().silence();
      const double* to = other ? other.data() : context().silence();
      double* into = mixed.data();
      for (std::int32_t index = 0; index < count; ++index) {
        const double weight = envelope[static_cast<std::size_t>(index)];
        into[index] = (1.0 - weight) * from[index] + weight * to[index];
      }
      slot = std::move(mixed);
    }
  }
  for (CAudioBufferRef& buffer : next.outputs) buffer.reset();
}

// ---- Processing ----

std::int32_t CAudioProcess::targetIndex(std::int32_t target) const noexcept {
  return target == kEnclosing ? childCount() : target;
}

std::int32_t CAudioProcess::slotIndex(std::int32_t target, std::int32_t port) const noexcept {
  return portBase[static_cast<std::size_t>(targetIndex(target))] + port;
}

std::int32_t CAudioProcess::portsOf(std::int32_t target) const noexcept {
  const auto at = static_cast<std::size_t>(targetIndex(target));
  return portBase[at + 1] - portBase[at];
}

std::int32_t CAudioProcess::sourceLatency(const CLane& lane, const CLink& link) const noexcept {
  return link.source == kEnclosing ? 0 : lane.outputLatency[static_cast<std::size_t>(link.source)];
}

// Targets no change touches share one set of lines between the lanes.
CDSPModDelay& CAudioProcess::delayLine(const CLane& lane, std::int32_t delaySet,
                                       std::int32_t channel) noexcept {
  const std::int32_t bank =
      isTouched(delayTarget[static_cast<std::size_t>(delaySet)]) ? lane.bank : 0;
  return delays[static_cast<std::size_t>((bank * delaySetCount + delaySet) * channelCount() +
                                         channel)];
}

// The latest arrival among the target's active links; each delayed link
// waits for it.
std::int32_t CAudioProcess::alignInputs(CLane& lane, std::int32_t target) noexcept {
  const std::int32_t first = lane.portStart[static_cast<std::size_t>(slotIndex(target, 0))];
  const std::int32_t last =
      lane.portStart[static_cast<std::size_t>(slotIndex(target, 0) + portsOf(target))];
  std::int32_t arrival = 0;
  for (std::int32_t entry = first; entry < last; ++entry) {
    const CLink& link =
        lane.activeLinks[static_cast<std::size_t>(lane.byTarget[static_cast<std::size_t>(entry)])];
    if (!link.rateMismatch) arrival = std::max(arrival, sourceLatency(lane, link));
  }
  if (!delays) return arrival;
  for (std::int32_t entry = first; entry < last; ++entry) {
    const CLink& link =
        lane.activeLinks[static_cast<std::size_t>(lane.byTarget[static_cast<std::size_t>(entry)])];
    if (link.delaySet < 0) continue;
    const std::int32_t amount = arrival - sourceLatency(lane, link);
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      CDSPModDelay& line = delayLine(lane, link.delaySet, channel);
      if (line.delay() != amount) line.setDelay(amount);
    }
  }
  return arrival;
}

const CAudioBufferRef& CAudioProcess::sourceOutput(const CLink& link, bool spare,
                                                   std::int32_t channel) noexcept {
  if (link.rateMismatch) return unconnected;
  if (link.source != kEnclosing)
    return instance(link.source, spare).output(link.sourcePort, channel);
  if (link.sourcePort < inputPortCount()) return input(link.sourcePort, channel);
  return unconnected;
}

CAudioProcessDefBase::CInputComboMode CAudioProcess::comboModeOf(
    std::int32_t target) const noexcept {
  const CAudioProcessDefBase& targetDef =
      target == kEnclosing ? definition()
                           : children[static_cast<std::size_t>(target)]->definition();
  return targetDef.inputComboMode();
}

// One link is shared as it is; delayed or several links are written into a
// buffer of the pool. Without a free buffer the first link is shared.
void CAudioProcess::wire(CLane& lane, bool spare, std::int32_t target, std::int32_t port,
                         std::int32_t channel, CAudioBufferRef& slot, std::int32_t count) noexcept {
  const std::int32_t first = lane.portStart[static_cast<std::size_t>(slotIndex(target, port))];
  const std::int32_t last = lane.portStart[static_cast<std::size_t>(slotIndex(target, port)) + 1];
  if (first == last) {
    slot.reset();
    return;
  }
  const CLink& firstLink =
      lane.activeLinks[static_cast<std::size_t>(lane.byTarget[static_cast<std::size_t>(first)])];
  if (last - first == 1 && (firstLink.delaySet < 0 || !delays)) {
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
  for (std::int32_t entry = first; entry < last; ++entry) {
    const CLink& link =
        lane.activeLinks[static_cast<std::size_t>(lane.byTarget[static_cast<std::size_t>(entry)])];
    const double* source = sourceOutput(link, spare, channel).data();
    if (!source) source = context().silence();
    const double* contribution = source;
    if (link.delaySet >= 0 && delays) {
      double* delayed = entry == first ? into : scratch.data();
      delayLine(lane, link.delaySet, channel).process(source, delayed, count);
      contribution = delayed;
    }
    if (entry == first) {
      if (contribution != into) std::copy(contribution, contribution + count, into);
    } else if (mode == CAudioProcessDefBase::kComboModeMaximum) {
      for (std::int32_t index = 0; index < count; ++index) {
        into[index] = std::max(into[index], contribution[index]);
      }
    } else {
      CDSPKernels::accumulate(contribution, into, count);
    }
  }
  if (mode == CAudioProcessDefBase::kComboModeAverage && last - first > 1) {
    CDSPKernels::scaleOffset(into, into, 1.0 / (last - first), 0.0, count);
  }
  slot = std::move(mixed);
}

// The running lane's pass also runs the untouched children that only the
// standby lane needs; the standby lane's runs its own copies.
bool CAudioProcess::runsInPass(std::int32_t index, bool spare) const noexcept {
  const auto at = static_cast<std::size_t>(index);
  if (spare) return touched[at] && standby().needed[at];
  if (running().needed[at]) return true;
  return phase != CPhase::kSteady && !touched[at] && standby().needed[at];
}

void CAudioProcess::runLane(CLane& lane, bool spare, std::int32_t count) noexcept {
  for (std::int32_t step = 0; step < lane.orderCount; ++step) {
    const std::int32_t index = lane.order[static_cast<std::size_t>(step)];
    const auto at = static_cast<std::size_t>(index);
    if (!runsInPass(index, spare)) {
      if (spare && !touched[at]) lane.outputLatency[at] = running().outputLatency[at];
      continue;
    }
    CAudioProcessBase& child = instance(index, spare);
    const std::int32_t samples = shifted(count, lane.inShift[at]);
    const std::int32_t arrival = alignInputs(lane, index);
    for (std::int32_t port = 0; port < child.inputPortCount(); ++port) {
      const bool read = child.readsInput(port);
      for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
        if (read) {
          wire(lane, spare, index, port, channel, child.input(port, channel), samples);
        } else {
          child.input(port, channel).reset();
        }
      }
    }
    child.process(samples);
    lane.outputLatency[at] = child.latencyAfter(arrival);
    for (std::int32_t port = 0; port < child.inputPortCount(); ++port) {
      for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
        child.input(port, channel).reset();
      }
    }
  }
  lane.totalLatency = alignInputs(lane, kEnclosing);
}

void CAudioProcess::process(std::int32_t count) noexcept {
  if (phase == CPhase::kSteady) {
    if (isChangeWaiting(false)) restartStandby();
  } else if (phase == CPhase::kPriming && isChangeWaiting(true)) {
    restartStandby();
  }
  releaseOutputs();
  runLane(running(), false, count);
  const std::int32_t samples = shifted(count, rateShift());
  for (std::int32_t port = 0; port < outputPortCount(); ++port) {
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      wire(running(), false, kEnclosing, port, channel, outputSlot(port, channel), samples);
    }
  }
  if (phase != CPhase::kSteady) {
    CLane& next = standby();
    runLane(next, true, count);
    for (std::int32_t port = 0; port < outputPortCount(); ++port) {
      for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
        wire(next, true, kEnclosing, port, channel,
             next.outputs[static_cast<std::size_t>(port * channelCount() + channel)], samples);
      }
    }
    blendOutputs(samples);
    if (phase == CPhase::kCrossfading && fadeLeft == 0) finishSwitch();
  }
  heard = true;
}

}  // namespace qln

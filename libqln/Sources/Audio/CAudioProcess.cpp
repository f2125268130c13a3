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

// Restructuring fades last 15 ms of output time.
constexpr double kFadeSeconds = 0.015;

}  // namespace

CAudioProcess::CAudioProcess() = default;

CAudioProcess::~CAudioProcess() {
  // Children and filters go first: they may listen to parameters too.
  filters.clear();
  children.clear();
  for (CAudioParam* param : listenedParams) param->removeListener(stateListener);
}

void CAudioProcess::CStateListener::onParamChanged(CAudioParam&, const CAudioParamChange&) {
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
  QLN_TRY(createFilters());
  countPorts();
  planAlignment(composite->isAutoLinks());
  reserveBuild();
  build(true);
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
  param.addListener(stateListener);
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

void CAudioProcess::reserveBuild() {
  const auto childTotal = static_cast<std::size_t>(childCount());
  stateActive.assign(bypassStates.size(), 0);
  excluded.assign(childTotal, 0);
  placed.assign(childTotal, 0);
  activeLinks.assign(explicitLinks.size() + childTotal + 1, CLink());
  portStart.assign(static_cast<std::size_t>(portSlotCount) + 1, 0);
  portCursor.assign(static_cast<std::size_t>(portSlotCount), 0);
  byTarget.assign(activeLinks.size(), 0);
  order.assign(childTotal, 0);
  outputLatency.assign(childTotal, 0);
  inShift.assign(childTotal + 1, 0);
  outShift.assign(childTotal, 0);
  wasPlaced.assign(childTotal, 0);
  delayUsed.assign(static_cast<std::size_t>(delaySetCount), 0);
  delayWasUsed.assign(static_cast<std::size_t>(delaySetCount), 0);
  maxInShift.assign(childTotal + 1, 0);
}

// ---- Prepare ----

// Children are prepared at the rates the current structure gives them, with
// blocks as long as the fastest rate their inputs can take; delay lines hold
// the children's longest latencies at the fastest rate inside.
CErrorPtr CAudioProcess::prepare(const CAudioProcessSetup& setup) {
  QLN_TRY(CAudioProcessBase::prepare(setup));
  childrenReady = false;
  delays.reset();
  for (const auto& childProcess : children) childProcess->applyRateChange();
  computeMaxShifts();
  // The sequence error, if any, was logged by init.
  build(false);
  std::int32_t longestDelay = 0;
  std::int32_t fastest = 0;
  for (std::int32_t index = 0; index < childCount(); ++index) {
    const auto at = static_cast<std::size_t>(index);
    CAudioProcessSetup childSetup = setup;
    childSetup.sampleRate = std::ldexp(setup.sampleRate, inShift[at]);
    childSetup.maxBlock = setup.maxBlock << maxInShift[at];
    QLN_TRY(children[at]->prepare(childSetup));
    longestDelay += children[at]->maxLatency();
    fastest = std::max(fastest, maxInShift[at]);
  }
  fastest = std::max(fastest, maxInShift.back());
  const std::size_t longestBlock = static_cast<std::size_t>(std::max(setup.maxBlock, 1)) << fastest;
  scratch.assign(longestBlock, 0.0);
  envelope.assign(longestBlock, 0.0);
  const std::int32_t lines = delaySetCount * setup.channelCount;
  delays.reset(lines > 0 ? new CDSPModDelay[static_cast<std::size_t>(lines)] : nullptr);
  delayRate.assign(static_cast<std::size_t>(delaySetCount), 0.0);
  for (std::int32_t set = 0; set < delaySetCount; ++set) {
    const std::int32_t target = delayTarget[static_cast<std::size_t>(set)];
    const double rate = std::ldexp(setup.sampleRate, inShift[static_cast<std::size_t>(target)]);
    delayRate[static_cast<std::size_t>(set)] = rate;
    for (std::int32_t channel = 0; channel < setup.channelCount; ++channel) {
      delayLine(set, channel).prepare(rate, longestDelay << fastest);
    }
  }
  childrenReady = true;
  phase = CPhase::kSteady;
  heard = false;
  fadeLength = outputFadeLength();
  fadePosition = fadeLength;
  build(false);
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

// Besides the children's and the combining ports' buffers, the output takes
// one per port and channel while it fades.
std::int32_t CAudioProcess::acquiringSlots() const {
  std::int32_t slots = (combiningPorts + outputPortCount()) * channelCount();
  for (const auto& childProcess : children) slots += childProcess->acquiringSlots();
  return slots;
}

std::int32_t CAudioProcess::rateShift() const noexcept {
  return inShift.empty() ? 0 : inShift.back();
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

bool CAudioProcess::isRateChangePending() const noexcept {
  for (const auto& childProcess : children) {
    if (childProcess->isRateChangePending()) return true;
  }
  return false;
}

void CAudioProcess::applyRateChange() noexcept {
  for (const auto& childProcess : children) childProcess->applyRateChange();
  if (childrenReady) build(false);
}

void CAudioProcess::changeSampleRate(double rate) noexcept {
  setSampleRate(rate);
  fadeLength = outputFadeLength();
  propagateRates();
  reset();
}

void CAudioProcess::reset() noexcept {
  for (const auto& childProcess : children) childProcess->reset();
  for (std::int32_t line = 0; delays && line < delaySetCount * channelCount(); ++line) {
    delays[static_cast<std::size_t>(line)].reset();
  }
  phase = CPhase::kSteady;
  fadePosition = fadeLength;
  heard = false;
}

void CAudioProcess::releaseBuffers() noexcept {
  for (const auto& childProcess : children) childProcess->releaseBuffers();
  CAudioProcessBase::releaseBuffers();
}

std::int32_t CAudioProcess::latency() const noexcept {
  return totalLatency;
}

std::span<const std::int32_t> CAudioProcess::sequence() const {
  return {order.data(), static_cast<std::size_t>(orderCount)};
}

std::vector<std::int32_t> CAudioProcess::activeSources(std::int32_t target,
                                                      std::int32_t port) const {
  std::vector<std::int32_t> sources;
  const std::int32_t slot = slotIndex(target, port);
  for (std::int32_t entry = portStart[static_cast<std::size_t>(slot)];
       entry < portStart[static_cast<std::size_t>(slot) + 1]; ++entry) {
    sources.push_back(
        activeLinks[static_cast<std::size_t>(byTarget[static_cast<std::size_t>(entry)])].source);
  }
  return sources;
}

// ---- Build ----

void CAudioProcess::build(bool mayLog) noexcept {
  evaluateStates();
  for (std::size_t index = 0; index < excluded.size(); ++index) {
    const std::int32_t state = childBypass[index];
    excluded[index] = state >= 0 && stateActive[static_cast<std::size_t>(state)] ? 1 : 0;
  }
  activeLinkCount = 0;
  if (compositeDef->isAutoLinks()) chainAutomatically();
  for (const CLink& link : explicitLinks) {
    if (!isDisabled(link)) addActiveLink(link);
  }
  groupByTarget();
  placeChildren();
  if (!complete && mayLog) {
    CDebugLog::instance().write(CDebugLog::kContextFormat, kLogSequenceError, path().c_str());
  }
  for (std::size_t index = 0; index < placed.size(); ++index) {
    if (!placed[index]) children[index]->releaseBuffers();
  }
  computeShifts();
  if (childrenReady) {
    propagateRates();
    restartReturning();
  }
  std::copy(placed.begin(), placed.end(), wasPlaced.begin());
  updateLatencies();
}

// In sequence order, each child takes the shift of its first active link
// (port 0 first); links from other rates are marked.
void CAudioProcess::computeShifts() noexcept {
  std::fill(delayUsed.begin(), delayUsed.end(), std::uint8_t{0});
  auto settle = [this](std::int32_t target) {
    const std::int32_t first = portStart[static_cast<std::size_t>(slotIndex(target, 0))];
    const std::int32_t last =
        portStart[static_cast<std::size_t>(slotIndex(target, 0) + portsOf(target))];
    const std::size_t at = static_cast<std::size_t>(targetIndex(target));
    if (first < last) {
      const CLink& decisive =
          activeLinks[static_cast<std::size_t>(byTarget[static_cast<std::size_t>(first)])];
      inShift[at] =
          decisive.source == kEnclosing ? 0 : outShift[static_cast<std::size_t>(decisive.source)];
    } else {
      inShift[at] = 0;
    }
    for (std::int32_t entry = first; entry < last; ++entry) {
      CLink& link =
          activeLinks[static_cast<std::size_t>(byTarget[static_cast<std::size_t>(entry)])];
      const std::int32_t shift =
          link.source == kEnclosing ? 0 : outShift[static_cast<std::size_t>(link.source)];
      link.rateMismatch = shift != inShift[at];
      if (link.delaySet >= 0) delayUsed[static_cast<std::size_t>(link.delaySet)] = 1;
    }
  };
  for (std::int32_t step = 0; step < orderCount; ++step) {
    const std::int32_t index = order[static_cast<std::size_t>(step)];
    settle(index);
    outShift[static_cast<std::size_t>(index)] =
        inShift[static_cast<std::size_t>(index)] +
        children[static_cast<std::size_t>(index)]->rateShift();
  }
  settle(kEnclosing);
}

void CAudioProcess::propagateRates() noexcept {
  for (std::int32_t step = 0; step < orderCount; ++step) {
    const auto at = static_cast<std::size_t>(order[static_cast<std::size_t>(step)]);
    const double rate = std::ldexp(sampleRate(), inShift[at]);
    if (children[at]->sampleRate() != rate) children[at]->changeSampleRate(rate);
  }
  for (std::int32_t set = 0; delays && set < delaySetCount; ++set) {
    const std::int32_t target = delayTarget[static_cast<std::size_t>(set)];
    const double rate = std::ldexp(sampleRate(), inShift[static_cast<std::size_t>(target)]);
    if (delayRate[static_cast<std::size_t>(set)] == rate) continue;
    delayRate[static_cast<std::size_t>(set)] = rate;
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      delayLine(set, channel).changeSampleRate(rate);
    }
  }
}

// What comes back into the sequence, or onto an active link, would replay
// the history it held when it left.
void CAudioProcess::restartReturning() noexcept {
  for (std::size_t index = 0; index < placed.size(); ++index) {
    if (placed[index] && !wasPlaced[index]) children[index]->reset();
  }
  for (std::int32_t set = 0; delays && set < delaySetCount; ++set) {
    const auto at = static_cast<std::size_t>(set);
    if (delayUsed[at] && !delayWasUsed[at]) {
      for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
        delayLine(set, channel).reset();
      }
    }
  }
  std::copy(delayUsed.begin(), delayUsed.end(), delayWasUsed.begin());
}

void CAudioProcess::evaluateStates() noexcept {
  for (std::size_t index = 0; index < bypassStates.size(); ++index) {
    const CBypassState& state = bypassStates[index];
    const double value = state.param->value(0, 0);
    const double andValue = state.andParam ? state.andParam->value(0, 0) : 0.0;
    stateActive[index] = state.definition->isActive(value, andValue) ? 1 : 0;
  }
}

void CAudioProcess::addActiveLink(const CLink& link) noexcept {
  activeLinks[static_cast<std::size_t>(activeLinkCount++)] = link;
}

void CAudioProcess::chainAutomatically() noexcept {
  CLink link;
  std::int32_t previous = kEnclosing;
  for (std::int32_t index = 0; index < childCount(); ++index) {
    if (!chained[static_cast<std::size_t>(index)] || excluded[static_cast<std::size_t>(index)]) {
      continue;
    }
    link.source = previous;
    link.target = index;
    link.delaySet = autoDelaySet[static_cast<std::size_t>(index)];
    addActiveLink(link);
    previous = index;
  }
  link.source = previous;
  link.target = kEnclosing;
  link.delaySet = autoDelaySet.back();
  addActiveLink(link);
}

bool CAudioProcess::isDisabled(const CLink& link) const noexcept {
  for (const std::int32_t end : {link.source, link.target}) {
    if (end != kEnclosing && excluded[static_cast<std::size_t>(end)]) return true;
  }
  for (std::int32_t index = 0; index < link.stateCount; ++index) {
    const std::int32_t state = stateIndices[static_cast<std::size_t>(link.firstState + index)];
    if (stateActive[static_cast<std::size_t>(state)]) return true;
  }
  return false;
}

void CAudioProcess::groupByTarget() noexcept {
  std::fill(portStart.begin(), portStart.end(), 0);
  for (std::int32_t index = 0; index < activeLinkCount; ++index) {
    const CLink& link = activeLinks[static_cast<std::size_t>(index)];
    ++portStart[static_cast<std::size_t>(slotIndex(link.target, link.targetPort)) + 1];
  }
  for (std::size_t slot = 1; slot < portStart.size(); ++slot)
    portStart[slot] += portStart[slot - 1];
  std::copy(portStart.begin(), portStart.end() - 1, portCursor.begin());
  for (std::int32_t index = 0; index < activeLinkCount; ++index) {
    const CLink& link = activeLinks[static_cast<std::size_t>(index)];
    std::int32_t& cursor =
        portCursor[static_cast<std::size_t>(slotIndex(link.target, link.targetPort))];
    byTarget[static_cast<std::size_t>(cursor++)] = index;
  }
}

void CAudioProcess::placeChildren() noexcept {
  std::fill(placed.begin(), placed.end(), 0);
  orderCount = 0;
  bool progress = true;
  while (progress) {
    progress = false;
    for (std::int32_t index = 0; index < childCount(); ++index) {
      const auto at = static_cast<std::size_t>(index);
      if (placed[at] || excluded[at] || !isReady(index)) continue;
      placed[at] = 1;
      order[static_cast<std::size_t>(orderCount++)] = index;
      progress = true;
    }
  }
  const auto runnable =
      static_cast<std::int32_t>(std::count(excluded.begin(), excluded.end(), std::uint8_t{0}));
  complete = orderCount == runnable;
}

bool CAudioProcess::isReady(std::int32_t childIndex) const noexcept {
  const std::int32_t first = portStart[static_cast<std::size_t>(slotIndex(childIndex, 0))];
  const std::int32_t last =
      portStart[static_cast<std::size_t>(slotIndex(childIndex, 0) + portsOf(childIndex))];
  for (std::int32_t entry = first; entry < last; ++entry) {
    const CLink& link =
        activeLinks[static_cast<std::size_t>(byTarget[static_cast<std::size_t>(entry)])];
    if (link.source != kEnclosing && !placed[static_cast<std::size_t>(link.source)]) return false;
  }
  return true;
}

// Latencies as the sequence would produce them with the children's current
// latencies; sets the delay amounts, which apply at once before the first
// block.
void CAudioProcess::updateLatencies() noexcept {
  std::fill(outputLatency.begin(), outputLatency.end(), 0);
  for (std::int32_t step = 0; step < orderCount; ++step) {
    const std::int32_t index = order[static_cast<std::size_t>(step)];
    outputLatency[static_cast<std::size_t>(index)] =
        children[static_cast<std::size_t>(index)]->latencyAfter(alignInputs(index));
  }
  totalLatency = alignInputs(kEnclosing);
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

std::int32_t CAudioProcess::sourceLatency(const CLink& link) const noexcept {
  return link.source == kEnclosing ? 0 : outputLatency[static_cast<std::size_t>(link.source)];
}

CDSPModDelay& CAudioProcess::delayLine(std::int32_t delaySet, std::int32_t channel) noexcept {
  return delays[static_cast<std::size_t>(delaySet * channelCount() + channel)];
}

// The latest arrival among the target's active links; each delayed link
// waits for it.
std::int32_t CAudioProcess::alignInputs(std::int32_t target) noexcept {
  const std::int32_t first = portStart[static_cast<std::size_t>(slotIndex(target, 0))];
  const std::int32_t last =
      portStart[static_cast<std::size_t>(slotIndex(target, 0) + portsOf(target))];
  std::int32_t arrival = 0;
  for (std::int32_t entry = first; entry < last; ++entry) {
    const CLink& link =
        activeLinks[static_cast<std::size_t>(byTarget[static_cast<std::size_t>(entry)])];
    if (!link.rateMismatch) arrival = std::max(arrival, sourceLatency(link));
  }
  if (!delays) return arrival;
  for (std::int32_t entry = first; entry < last; ++entry) {
    const CLink& link =
        activeLinks[static_cast<std::size_t>(byTarget[static_cast<std::size_t>(entry)])];
    if (link.delaySet < 0) continue;
    const std::int32_t amount = arrival - sourceLatency(link);
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      CDSPModDelay& line = delayLine(link.delaySet, channel);
      if (line.delay() != amount) line.setDelay(amount);
    }
  }
  return arrival;
}

const CAudioBufferRef& CAudioProcess::sourceOutput(const CLink& link,
                                                   std::int32_t channel) noexcept {
  if (link.rateMismatch) return unconnected;
  if (link.source != kEnclosing) {
    return children[static_cast<std::size_t>(link.source)]->output(link.sourcePort, channel);
  }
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
void CAudioProcess::wire(std::int32_t target, std::int32_t port, std::int32_t channel,
                         CAudioBufferRef& slot, std::int32_t count) noexcept {
  const std::int32_t first = portStart[static_cast<std::size_t>(slotIndex(target, port))];
  const std::int32_t last = portStart[static_cast<std::size_t>(slotIndex(target, port)) + 1];
  if (first == last) {
    slot.reset();
    return;
  }
  const CLink& firstLink =
      activeLinks[static_cast<std::size_t>(byTarget[static_cast<std::size_t>(first)])];
  if (last - first == 1 && (firstLink.delaySet < 0 || !delays)) {
    slot = sourceOutput(firstLink, channel);
    return;
  }
  CAudioBufferRef mixed = context().bufferPool().acquire(count);
  if (!mixed) {
    slot = sourceOutput(firstLink, channel);
    return;
  }
  const CAudioProcessDefBase::CInputComboMode mode = comboModeOf(target);
  double* into = mixed.data();
  for (std::int32_t entry = first; entry < last; ++entry) {
    const CLink& link =
        activeLinks[static_cast<std::size_t>(byTarget[static_cast<std::size_t>(entry)])];
    const double* source = sourceOutput(link, channel).data();
    if (!source) source = context().silence();
    const double* contribution = source;
    if (link.delaySet >= 0 && delays) {
      double* delayed = entry == first ? into : scratch.data();
      delayLine(link.delaySet, channel).process(source, delayed, count);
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

void CAudioProcess::process(std::int32_t count) noexcept {
  beginRestructure();
  if (phase == CPhase::kFadingOut && fadePosition == 0) applyRestructure();
  releaseOutputs();
  for (std::int32_t step = 0; step < orderCount; ++step) {
    const std::int32_t index = order[static_cast<std::size_t>(step)];
    CAudioProcessBase& running = *children[static_cast<std::size_t>(index)];
    const std::int32_t samples = shifted(count, inShift[static_cast<std::size_t>(index)]);
    const std::int32_t arrival = alignInputs(index);
    for (std::int32_t port = 0; port < running.inputPortCount(); ++port) {
      for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
        wire(index, port, channel, running.input(port, channel), samples);
      }
    }
    running.process(samples);
    outputLatency[static_cast<std::size_t>(index)] = running.latencyAfter(arrival);
    for (std::int32_t port = 0; port < running.inputPortCount(); ++port) {
      for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
        running.input(port, channel).reset();
      }
    }
  }
  totalLatency = alignInputs(kEnclosing);
  const std::int32_t samples = shifted(count, rateShift());
  for (std::int32_t port = 0; port < outputPortCount(); ++port) {
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      wire(kEnclosing, port, channel, outputSlot(port, channel), samples);
    }
  }
  if (phase != CPhase::kSteady) shapeOutputs(samples);
  heard = true;
}

// ---- Restructuring ----

std::int32_t CAudioProcess::outputFadeLength() const noexcept {
  const long length = std::lround(std::ldexp(sampleRate(), rateShift()) * kFadeSeconds);
  return static_cast<std::int32_t>(std::max(length, 1L));
}

void CAudioProcess::beginRestructure() noexcept {
  if (!rebuildPending.load(std::memory_order_acquire) && !isRateChangePending()) return;
  if (!heard || phase == CPhase::kSilent) {
    applyRestructure();
    return;
  }
  phase = CPhase::kFadingOut;
}

void CAudioProcess::applyRestructure() noexcept {
  const std::int32_t before = totalLatency;
  rebuildPending.store(false, std::memory_order_release);
  for (const auto& childProcess : children) childProcess->applyRateChange();
  build(false);
  fadeLength = outputFadeLength();
  if (!heard) {
    phase = CPhase::kSteady;
    fadePosition = fadeLength;
    return;
  }
  phase = CPhase::kSilent;
  fadePosition = 0;
  silentLeft = before + totalLatency;
}

// The gain of the next output sample, stepping the fade.
double CAudioProcess::nextGain() noexcept {
  switch (phase) {
    case CPhase::kFadingOut:
      if (fadePosition > 0) --fadePosition;
      break;
    case CPhase::kSilent:
      if (silentLeft > 0) {
        --silentLeft;
        return 0.0;
      }
      phase = CPhase::kFadingIn;
      [[fallthrough]];
    case CPhase::kFadingIn:
      if (++fadePosition >= fadeLength) {
        fadePosition = fadeLength;
        phase = CPhase::kSteady;
      }
      break;
    case CPhase::kSteady:
      return 1.0;
  }
  return (1.0 - std::cos(std::numbers::pi * fadePosition / fadeLength)) / 2.0;
}

// Output buffers may be shared with their sources, so the faded output is
// written into buffers of its own.
void CAudioProcess::shapeOutputs(std::int32_t count) noexcept {
  for (std::int32_t index = 0; index < count; ++index)
    envelope[static_cast<std::size_t>(index)] = nextGain();
  for (std::int32_t port = 0; port < outputPortCount(); ++port) {
    for (std::int32_t channel = 0; channel < channelCount(); ++channel) {
      CAudioBufferRef& slot = outputSlot(port, channel);
      if (!slot) continue;
      CAudioBufferRef faded = context().bufferPool().acquire(count);
      if (faded) {
        const double* from = slot.data();
        double* into = faded.data();
        for (std::int32_t index = 0; index < count; ++index) {
          into[index] = envelope[static_cast<std::size_t>(index)] * from[index];
        }
      }
      slot = std::move(faded);
    }
  }
}

}  // namespace qln

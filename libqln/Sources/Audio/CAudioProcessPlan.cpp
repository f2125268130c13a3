/*
 * Builds a composite's schedule in arrays that reserve sizes once, so builds on the audio thread
 * reuse them. setState records bypass states; route makes the active links, groups them by target
 * port, orders the children and assigns rate shifts; measure then marks which children feed the
 * output and computes latencies. measure relies on the sequence and grouped links route left, so
 * route must run first.
 */
#include "Audio/CAudioProcessPlan.h"

#include <algorithm>

namespace qln {

void CAudioProcessPlan::reserve(const CAudioProcessWiring& of) {
  wiring = &of;
  const auto childTotal = static_cast<std::size_t>(of.childCount());
  stateActive.assign(static_cast<std::size_t>(of.stateCount()), 0);
  // One target per child plus one for the output.
  targets.assign(childTotal + 1, CTargetState());
  // Every explicit link, a chain link into each child and one into the output.
  activeLinks.assign(of.links().size() + childTotal + 1, CLink());
  grouped.assign(activeLinks.size(), CLink());
  // One extra entry so portStart[slot + 1] closes the last slot's range.
  portStart.assign(static_cast<std::size_t>(of.slotCount()) + 1, 0);
  portCursor.assign(static_cast<std::size_t>(of.slotCount()), 0);
  order.assign(childTotal, 0);
}

void CAudioProcessPlan::setState(std::int32_t index, bool active) noexcept {
  stateActive[static_cast<std::size_t>(index)] = active ? 1 : 0;
}

std::span<CAudioProcessPlan::CLink> CAudioProcessPlan::mutableLinksInto(
    std::int32_t target) noexcept {
  const std::span<const CLink> links = linksInto(target);
  // Recovers a mutable span from the const one by its offset into grouped: links starting at
  // grouped[3] give offset 3.
  return std::span<CLink>(grouped).subspan(static_cast<std::size_t>(links.data() - grouped.data()),
                                           links.size());
}

std::int32_t CAudioProcessPlan::arrival(std::int32_t target) const noexcept {
  std::int32_t latest = 0;
  for (const CLink& link : linksInto(target)) {
    // Links from another rate are left out, so a target fed only by them arrives at 0.
    if (!link.rateMismatch) latest = std::max(latest, sourceLatency(link));
  }
  return latest;
}

// ---- Routing ----

void CAudioProcessPlan::route(CNodes& nodes) noexcept {
  for (std::int32_t index = 0; index < wiring->childCount(); ++index) {
    const std::int32_t state = wiring->target(index).bypassState;
    // A child is excluded when it has a bypass state (index 0 or more) that is active.
    at(index).excluded = state >= 0 && stateActive[static_cast<std::size_t>(state)];
  }
  activeLinkCount = 0;
  if (wiring->isAutoLinks()) chainAutomatically();
  for (const CLink& link : wiring->links()) {
    if (!isDisabled(link)) addActiveLink(link);
  }
  groupByTarget();
  placeChildren();
  computeShifts(nodes);
}

void CAudioProcessPlan::addActiveLink(const CLink& link) noexcept {
  activeLinks[static_cast<std::size_t>(activeLinkCount++)] = link;
}

void CAudioProcessPlan::chainAutomatically() noexcept {
  CLink link;
  // Each chained, non-excluded child is fed from the previous one, the first from the enclosing
  // input; the last feeds the output, so with none chained the input links straight to the output.
  std::int32_t previous = kEnclosing;
  for (std::int32_t index = 0; index < wiring->childCount(); ++index) {
    if (!wiring->target(index).chained || target(index).excluded) continue;
    link.source = previous;
    link.target = index;
    link.delaySet = wiring->target(index).autoDelaySet;
    addActiveLink(link);
    previous = index;
  }
  link.source = previous;
  link.target = kEnclosing;
  link.delaySet = wiring->target(kEnclosing).autoDelaySet;
  addActiveLink(link);
}

bool CAudioProcessPlan::isDisabled(const CLink& link) const noexcept {
  for (const std::int32_t end : {link.source, link.target}) {
    // A link touching an excluded child is disabled, as is one any of whose states is active.
    if (end != kEnclosing && target(end).excluded) return true;
  }
  return std::any_of(
      wiring->statesOf(link).begin(), wiring->statesOf(link).end(),
      [this](std::int32_t state) { return stateActive[static_cast<std::size_t>(state)] != 0; });
}

// A counting sort by target port keeps each port's links in the order added.
void CAudioProcessPlan::groupByTarget() noexcept {
  std::fill(portStart.begin(), portStart.end(), 0);
  const std::span<const CLink> added(activeLinks.data(), static_cast<std::size_t>(activeLinkCount));
  for (const CLink& link : added) {
    // Counts land one slot ahead, so after the prefix sums portStart[slot] is that slot's first
    // index: counts 2, 0, 1 give starts 0, 2, 2, 3.
    ++portStart[static_cast<std::size_t>(wiring->slotOf(link.target, link.targetPort)) + 1];
  }
  for (std::size_t slot = 1; slot < portStart.size(); ++slot)
    portStart[slot] += portStart[slot - 1];
  std::copy(portStart.begin(), portStart.end() - 1, portCursor.begin());
  for (const CLink& link : added) {
    std::int32_t& cursor =
        portCursor[static_cast<std::size_t>(wiring->slotOf(link.target, link.targetPort))];
    grouped[static_cast<std::size_t>(cursor++)] = link;
  }
}

void CAudioProcessPlan::placeChildren() noexcept {
  for (CTargetState& state : targets) state.placed = false;
  orderCount = 0;
  std::int32_t runnable = 0;
  // Passes repeat until one places nothing; a child whose sources were placed earlier in the same
  // pass is placed in that pass too.
  for (bool progress = true; progress;) {
    progress = false;
    for (std::int32_t index = 0; index < wiring->childCount(); ++index) {
      CTargetState& child = at(index);
      if (child.placed || child.excluded || !isReady(index)) continue;
      child.placed = true;
      order[static_cast<std::size_t>(orderCount++)] = index;
      progress = true;
    }
  }
  for (std::int32_t index = 0; index < wiring->childCount(); ++index) {
    if (!target(index).excluded) ++runnable;
  }
  // A runnable child left unplaced depends on a cycle.
  complete = orderCount == runnable;
}

bool CAudioProcessPlan::isReady(std::int32_t child) const noexcept {
  for (const CLink& link : linksInto(child)) {
    if (link.source != kEnclosing && !target(link.source).placed) return false;
  }
  return true;
}

// A target takes the shift of its first active link; the others are marked
// when they come from another rate.
void CAudioProcessPlan::settleShift(std::int32_t index) noexcept {
  const std::span<CLink> links = mutableLinksInto(index);
  auto shiftOf = [this](const CLink& link) {
    return link.source == kEnclosing ? 0 : target(link.source).outShift;
  };
  CTargetState& settled = at(index);
  // grouped runs port by port, so the first link is on the lowest port that has one; no links
  // gives shift 0.
  settled.inShift = links.empty() ? 0 : shiftOf(links.front());
  for (CLink& link : links) link.rateMismatch = shiftOf(link) != settled.inShift;
}

void CAudioProcessPlan::computeShifts(CNodes& nodes) noexcept {
  for (const std::int32_t index : sequence()) {
    settleShift(index);
    // Input shift 1 and a rateShift of 1 give an outShift of 2.
    at(index).outShift = at(index).inShift + nodes.rateShift(index);
  }
  // The output settles last, after every placed child has its outShift.
  settleShift(kEnclosing);
}

// ---- Measuring ----

void CAudioProcessPlan::measure(CNodes& nodes) noexcept {
  markNeeded(nodes);
  for (CTargetState& state : targets) state.outputLatency = 0;
  for (const std::int32_t index : sequence()) {
    at(index).outputLatency = nodes.latencyAfter(index, arrival(index));
  }
  totalLatency = arrival(kEnclosing);
}

void CAudioProcessPlan::markSources(std::int32_t index, CNodes& nodes) noexcept {
  for (const CLink& link : linksInto(index)) {
    if (link.source == kEnclosing) continue;
    // A child port the child does not read pulls in nothing; every output port counts.
    if (index != kEnclosing && !nodes.readsInput(index, link.targetPort)) continue;
    at(link.source).needed = true;
  }
}

// From the output back: a child is needed when an active link takes its
// output into a port that a needed target reads.
void CAudioProcessPlan::markNeeded(CNodes& nodes) noexcept {
  for (CTargetState& state : targets) state.needed = false;
  markSources(kEnclosing, nodes);
  // Walks the sequence backwards, so each child's needed flag is final before its own sources are
  // marked.
  for (std::int32_t step = orderCount - 1; step >= 0; --step) {
    const std::int32_t index = order[static_cast<std::size_t>(step)];
    if (target(index).needed) markSources(index, nodes);
  }
}

}  // namespace qln

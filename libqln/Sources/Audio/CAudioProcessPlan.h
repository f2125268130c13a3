#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Audio/CAudioProcessWiring.h"

namespace qln {

// One structure of a composite: from its wiring and the bypass states in
// force, the active links grouped by target port, the sequence, each
// target's rate shifts, which children are heard, and the latencies along
// the way. Arrays are sized by reserve(), so a build on the audio thread
// neither allocates nor locks. What a build needs of the children it asks
// through CNodes.
//
// Sequence: passes over the children in declaration order place every child
// all of whose input links come from the composite's input or from children
// already placed (in this pass or an earlier one), until a pass places
// nothing; children left over (a cycle) are not run, and the plan is not
// complete.
//
// Links: with automatic links, the chained children that are not bypassed
// are chained from input port 0 to the output in declaration order;
// explicit links are added on top, except those that an active bypass state
// disables or that touch a bypassed child. A child whose own bypass state is
// active is neither chained nor placed.
//
// Rates: in sequence order, each target takes the shift of its first active
// link (port 0 first); a link from another rate is marked and does not
// count for the arrival.
//
// Latencies: a child's output lags the composite's input by what the child
// adds after the latest arrival among its links (CNodes::latencyAfter), the
// output's by the latest arrival at it; idle children count too, so a path
// that stops running still sets the alignment.
class CAudioProcessPlan {
 public:
  using CLink = CAudioProcessWiring::CLink;
  static constexpr std::int32_t kEnclosing = CAudioProcessWiring::kEnclosing;

  // What a build asks of the children, by child index.
  class CNodes {
   public:
    virtual ~CNodes() = default;
    virtual std::int32_t rateShift(std::int32_t child) noexcept = 0;
    virtual bool readsInput(std::int32_t child, std::int32_t port) noexcept = 0;
    // The child's output latency when its inputs arrive after `arrival`.
    virtual std::int32_t latencyAfter(std::int32_t child, std::int32_t arrival) noexcept = 0;
  };

  // What a build makes of one target (the output uses inShift only).
  struct CTargetState {
    bool excluded = false;
    bool placed = false;
    // Its output reaches the composite's output through ports that read it.
    bool needed = false;
    // In the child's own output samples.
    std::int32_t outputLatency = 0;
    // The rate shift of its inputs and of its output.
    std::int32_t inShift = 0;
    std::int32_t outShift = 0;
  };

  // Sizes the arrays for `wiring`, which must outlive the plan. [host main thread]
  void reserve(const CAudioProcessWiring& wiring);

  // Whether bypass state `index` is active in the next build. [audio thread]
  void setState(std::int32_t index, bool active) noexcept;
  bool hasSameStates(const CAudioProcessPlan& other) const noexcept {
    return stateActive == other.stateActive;
  }
  // The first half of a build: active links, sequence and rate shifts.
  // [audio thread]
  void route(CNodes& nodes) noexcept;
  // The second half, once the children run at the rates routed: which
  // children are needed, and the latencies. [audio thread]
  void measure(CNodes& nodes) noexcept;

  // Read between builds.
  std::span<const std::int32_t> sequence() const noexcept {
    return {order.data(), static_cast<std::size_t>(orderCount)};
  }
  bool isComplete() const noexcept { return complete; }
  // kEnclosing: the output.
  const CTargetState& target(std::int32_t index) const noexcept {
    return targets[wiring->position(index)];
  }
  bool isRunning(std::int32_t child) const noexcept {
    return target(child).placed && target(child).needed;
  }
  // The active links into every port of a target, port by port, or into one.
  std::span<const CLink> linksInto(std::int32_t target) const noexcept {
    const CAudioProcessWiring::CTarget& layout = wiring->target(target);
    return linksOfSlots(layout.firstSlot, layout.firstSlot + layout.ports);
  }
  std::span<const CLink> linksInto(std::int32_t target, std::int32_t port) const noexcept {
    const std::int32_t slot = wiring->slotOf(target, port);
    return linksOfSlots(slot, slot + 1);
  }
  // The latest arrival at a target among its links from its own rate.
  std::int32_t arrival(std::int32_t target) const noexcept;
  // When the link's source output lags the composite's input.
  std::int32_t sourceLatency(const CLink& link) const noexcept {
    return link.source == kEnclosing ? 0 : target(link.source).outputLatency;
  }
  std::int32_t latency() const noexcept { return totalLatency; }

  // Latencies as measured while the lane runs. [audio thread]
  void setOutputLatency(std::int32_t child, std::int32_t latency) noexcept {
    at(child).outputLatency = latency;
  }
  void setLatency(std::int32_t latency) noexcept { totalLatency = latency; }

 private:
  CTargetState& at(std::int32_t index) noexcept { return targets[wiring->position(index)]; }
  // The active links into the port slots first..last - 1.
  std::span<const CLink> linksOfSlots(std::int32_t first, std::int32_t last) const noexcept {
    const auto begin = static_cast<std::size_t>(portStart[static_cast<std::size_t>(first)]);
    const auto end = static_cast<std::size_t>(portStart[static_cast<std::size_t>(last)]);
    return {grouped.data() + begin, end - begin};
  }
  void addActiveLink(const CLink& link) noexcept;
  void chainAutomatically() noexcept;
  bool isDisabled(const CLink& link) const noexcept;
  void groupByTarget() noexcept;
  void placeChildren() noexcept;
  bool isReady(std::int32_t child) const noexcept;
  void settleShift(std::int32_t target) noexcept;
  void computeShifts(CNodes& nodes) noexcept;
  void markSources(std::int32_t target, CNodes& nodes) noexcept;
  void markNeeded(CNodes& nodes) noexcept;
  std::span<CLink> mutableLinksInto(std::int32_t target) noexcept;

  const CAudioProcessWiring* wiring = nullptr;
  std::vector<std::uint8_t> stateActive;
  // Per target: children, then the output.
  std::vector<CTargetState> targets;
  std::vector<CLink> activeLinks;
  std::int32_t activeLinkCount = 0;
  // Active links grouped by target port: grouped[portStart[slot] .. portStart[slot + 1]].
  std::vector<CLink> grouped;
  std::vector<std::int32_t> portStart;
  std::vector<std::int32_t> portCursor;
  std::vector<std::int32_t> order;
  std::int32_t orderCount = 0;
  bool complete = true;
  std::int32_t totalLatency = 0;
};

}  // namespace qln

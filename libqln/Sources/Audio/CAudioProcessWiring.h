#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qln {

// What a composite's links and targets are, fixed at init: plain data over
// indices, with no process or parameter behind it, so that plans can be
// built (and tested) without a graph. Targets are the children in
// declaration order, then the composite's output.
//
// The composite adds its children, its explicit links and its bypass
// states, then calls finish(), which counts each target's input ports,
// finds the targets a change can touch and gives delay sets to the links
// that need aligning. computeMaxShifts() follows once the children are
// prepared.
class CAudioProcessWiring {
 public:
  // The composite itself as a link end: its input as a source, its output as a target.
  static constexpr std::int32_t kEnclosing = -1;

  struct CLink {
    std::int32_t source = kEnclosing;
    std::int32_t sourcePort = 0;
    std::int32_t target = kEnclosing;
    std::int32_t targetPort = 0;
    // The bypass states that disable the link (see statesOf()).
    std::int32_t firstState = 0;
    std::int32_t stateCount = 0;
    // Its delay lines, one per channel and lane in the composite; -1: none.
    std::int32_t delaySet = -1;
    // Set by a plan when the source runs at another rate than the target.
    bool rateMismatch = false;
  };

  struct CTarget {
    // In the automatic chain (a child that is not out of order; the output).
    bool chained = true;
    // A child's own bypass state, by index; -1 for none.
    std::int32_t bypassState = -1;
    bool switchable = false;
    // Whether a change can alter it or what reaches it (then a child has a
    // standby copy); the output always counts as touched.
    bool touched = false;
    // Input ports, and the first of their slots in per-port arrays.
    std::int32_t ports = 1;
    std::int32_t firstSlot = 0;
    // The delay set of its automatic link; -1 for none.
    std::int32_t autoDelaySet = -1;
    // The largest rate shift its inputs can take over every bypass state.
    std::int32_t maxInShift = 0;
  };

  // ---- Making it [host main thread] ----
  // A child, after those added before.
  void addChild(bool chained, bool switchable);
  // A link between children (or kEnclosing) that `states` (bypass state
  // indices) disable.
  void addLink(const CLink& link, std::span<const std::int32_t> states);
  void setBypassState(std::int32_t child, std::int32_t state);
  void setStateCount(std::int32_t count) { states = count; }
  // Adds the output and derives ports, touched targets and delay sets.
  void finish(bool autoLinks);
  // Over each link that may reach a target, the largest output shift of its
  // source: a child's is its inputs' plus its own `childMaxShifts` (by child
  // index, at least 0).
  void computeMaxShifts(std::span<const std::int32_t> childMaxShifts);

  // ---- Reading it [any thread], after finish ----
  bool isAutoLinks() const noexcept { return autoLinks; }
  std::int32_t childCount() const noexcept { return children; }
  std::int32_t stateCount() const noexcept { return states; }
  std::span<const CLink> links() const noexcept { return explicitLinks; }
  std::span<const std::int32_t> statesOf(const CLink& link) const noexcept;
  // kEnclosing: the output.
  const CTarget& target(std::int32_t index) const noexcept { return targets[position(index)]; }
  std::int32_t slotCount() const noexcept { return slots; }
  std::int32_t slotOf(std::int32_t target, std::int32_t port) const noexcept {
    return targets[position(target)].firstSlot + port;
  }
  std::int32_t delaySetCount() const noexcept {
    return static_cast<std::int32_t>(delayTargets.size());
  }
  std::int32_t delayTarget(std::int32_t set) const noexcept {
    return delayTargets[static_cast<std::size_t>(set)];
  }
  // Ports that may take a buffer of the pool to align or combine links.
  std::int32_t combiningPorts() const noexcept { return combining; }
  // The targets' index positions: kEnclosing maps past the children.
  std::size_t position(std::int32_t target) const noexcept {
    return static_cast<std::size_t>(target == kEnclosing ? children : target);
  }

 private:
  void countPorts();
  void findTouched();
  void planAlignment();

  bool autoLinks = false;
  std::int32_t children = 0;
  std::int32_t states = 0;
  std::vector<CTarget> targets;
  std::vector<CLink> explicitLinks;
  std::vector<std::int32_t> stateIndices;
  std::int32_t slots = 0;
  std::vector<std::int32_t> delayTargets;
  std::int32_t combining = 0;
};

}  // namespace qln

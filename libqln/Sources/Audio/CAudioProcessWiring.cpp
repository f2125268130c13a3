#include "Audio/CAudioProcessWiring.h"

#include <algorithm>

namespace qln {

namespace {

// A target receiving this many links (over every bypass state) aligns them.
constexpr std::int32_t kAligningLinks = 2;

}  // namespace

void CAudioProcessWiring::addChild(bool chained, bool switchable) {
  CTarget child;
  child.chained = chained;
  child.switchable = switchable;
  targets.push_back(child);
  ++children;
}

void CAudioProcessWiring::addLink(const CLink& link, std::span<const std::int32_t> linkStates) {
  CLink added = link;
  added.firstState = static_cast<std::int32_t>(stateIndices.size());
  added.stateCount = static_cast<std::int32_t>(linkStates.size());
  stateIndices.insert(stateIndices.end(), linkStates.begin(), linkStates.end());
  explicitLinks.push_back(added);
}

void CAudioProcessWiring::setBypassState(std::int32_t child, std::int32_t state) {
  targets[position(child)].bypassState = state;
}

void CAudioProcessWiring::finish(bool withAutoLinks) {
  autoLinks = withAutoLinks;
  CTarget output;
  output.touched = true;
  targets.push_back(output);
  countPorts();
  findTouched();
  planAlignment();
}

std::span<const std::int32_t> CAudioProcessWiring::statesOf(const CLink& link) const noexcept {
  return std::span<const std::int32_t>(stateIndices)
      .subspan(static_cast<std::size_t>(link.firstState),
               static_cast<std::size_t>(link.stateCount));
}

// Input ports of each child and output ports of the composite follow the
// highest port a link names; the automatic chain uses port 0.
void CAudioProcessWiring::countPorts() {
  for (const CLink& link : explicitLinks) {
    std::int32_t& known = targets[position(link.target)].ports;
    known = std::max(known, link.targetPort + 1);
  }
  slots = 0;
  for (CTarget& target : targets) {
    target.firstSlot = slots;
    slots += target.ports;
  }
}

// A child is touched when a change can alter it or what reaches it: its own
// bypass state, a link into it with bypass states, a switchable child, or a
// source that is touched itself (with automatic links, any touched child
// chained before it, as the chain skips bypassed children).
void CAudioProcessWiring::findTouched() {
  const std::span<CTarget> childTargets(targets.data(), static_cast<std::size_t>(children));
  for (CTarget& child : childTargets) {
    child.touched = child.bypassState >= 0 || child.switchable;
  }
  for (const CLink& link : explicitLinks) {
    if (link.stateCount > 0 && link.target != kEnclosing)
      targets[position(link.target)].touched = true;
  }
  for (bool spread = true; spread;) {
    spread = false;
    auto mark = [&spread](CTarget& target) {
      spread = spread || !target.touched;
      target.touched = true;
    };
    for (const CLink& link : explicitLinks) {
      if (link.source != kEnclosing && link.target != kEnclosing &&
          targets[position(link.source)].touched) {
        mark(targets[position(link.target)]);
      }
    }
    bool touchedBefore = false;
    for (CTarget& child : childTargets) {
      if (!autoLinks || !child.chained) continue;
      if (touchedBefore) mark(child);
      touchedBefore = touchedBefore || child.touched;
    }
  }
}

// A target that can receive more than one link (over every bypass state)
// gets a delay set for each of them; a port that can receive several links,
// or any delayed one, takes a buffer to combine them into.
void CAudioProcessWiring::planAlignment() {
  std::vector<std::int32_t> perTarget(targets.size(), 0);
  std::vector<std::int32_t> perPort(static_cast<std::size_t>(slots), 0);
  for (std::size_t index = 0; index < targets.size(); ++index) {
    if (!autoLinks || !targets[index].chained) continue;
    ++perTarget[index];
    ++perPort[static_cast<std::size_t>(targets[index].firstSlot)];
  }
  for (const CLink& link : explicitLinks) {
    ++perTarget[position(link.target)];
    ++perPort[static_cast<std::size_t>(slotOf(link.target, link.targetPort))];
  }
  delayTargets.clear();
  auto addDelaySet = [this](std::size_t target) {
    delayTargets.push_back(static_cast<std::int32_t>(target));
    return static_cast<std::int32_t>(delayTargets.size()) - 1;
  };
  for (std::size_t index = 0; index < targets.size(); ++index) {
    if (perTarget[index] >= kAligningLinks && autoLinks && targets[index].chained) {
      targets[index].autoDelaySet = addDelaySet(index);
    }
  }
  for (CLink& link : explicitLinks) {
    const std::size_t target = position(link.target);
    if (perTarget[target] >= kAligningLinks) link.delaySet = addDelaySet(target);
  }
  combining = 0;
  for (std::size_t index = 0; index < targets.size(); ++index) {
    for (std::int32_t port = 0; port < targets[index].ports; ++port) {
      const std::int32_t links = perPort[static_cast<std::size_t>(targets[index].firstSlot + port)];
      if (links >= kAligningLinks || (links == 1 && perTarget[index] >= kAligningLinks)) {
        ++combining;
      }
    }
  }
}

void CAudioProcessWiring::computeMaxShifts(std::span<const std::int32_t> childMaxShifts) {
  std::vector<std::int32_t> maxOut(static_cast<std::size_t>(children), 0);
  for (std::int32_t pass = 0; pass <= children; ++pass) {
    for (std::size_t index = 0; index < targets.size(); ++index) {
      std::int32_t most = 0;
      for (const CLink& link : explicitLinks) {
        if (position(link.target) != index || link.source == kEnclosing) continue;
        most = std::max(most, maxOut[position(link.source)]);
      }
      if (autoLinks && targets[index].chained) {
        for (std::size_t source = 0; source < index; ++source) {
          if (targets[source].chained) most = std::max(most, maxOut[source]);
        }
      }
      targets[index].maxInShift = most;
      if (index < maxOut.size()) maxOut[index] = most + std::max(childMaxShifts[index], 0);
    }
  }
}

}  // namespace qln

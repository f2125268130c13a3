#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Audio/CAudioProcessWiring.h"

namespace qln::test {
namespace {

constexpr std::int32_t kIn = CAudioProcessWiring::kEnclosing;
constexpr std::int32_t kOut = CAudioProcessWiring::kEnclosing;

// Touched: a child's own state or a switchable child, a link with states,
// and whatever such a child feeds; the output always.
TEST(CAudioProcessWiringTest, ChangesTouchTheirChildAndEverythingDownstream) {
  CAudioProcessWiring wiring;
  for (std::int32_t child = 0; child < 5; ++child) wiring.addChild(true, false);
  wiring.setBypassState(1, 0);
  CAudioProcessWiring::CLink link;
  for (const auto& [source, target] : {std::pair{kIn, 0}, {0, 1}, {1, 2}, {0, 4}}) {
    link.source = source;
    link.target = target;
    wiring.addLink(link, {});
  }
  link.source = kIn;
  link.target = 3;
  const std::vector<std::int32_t> states{0};
  wiring.addLink(link, states);
  wiring.setStateCount(1);
  wiring.finish(false);
  std::vector<bool> touched;
  for (std::int32_t child = 0; child < 5; ++child) touched.push_back(wiring.target(child).touched);
  EXPECT_EQ(touched, (std::vector<bool>{false, true, true, true, false}));
  EXPECT_TRUE(wiring.target(kOut).touched);
  EXPECT_EQ(wiring.statesOf(wiring.links()[4]).size(), 1U);
}

TEST(CAudioProcessWiringTest, TheAutoChainCarriesATouchOnward) {
  CAudioProcessWiring wiring;
  wiring.addChild(true, false);
  wiring.addChild(true, true);
  wiring.addChild(false, false);
  wiring.addChild(true, false);
  wiring.finish(true);
  std::vector<bool> touched;
  for (std::int32_t child = 0; child < 4; ++child) touched.push_back(wiring.target(child).touched);
  EXPECT_EQ(touched, (std::vector<bool>{false, true, false, true}));
}

// Only a target that can receive two links aligns them: its chain link and
// the explicit one each get a delay set, and its port combines them.
TEST(CAudioProcessWiringTest, DelaySetsGoToTargetsWithSeveralLinks) {
  CAudioProcessWiring wiring;
  for (std::int32_t child = 0; child < 3; ++child) wiring.addChild(true, false);
  CAudioProcessWiring::CLink link;
  link.source = 0;
  link.target = 2;
  link.targetPort = 1;
  wiring.addLink(link, {});
  wiring.finish(true);
  EXPECT_EQ(wiring.delaySetCount(), 2);
  EXPECT_EQ(wiring.delayTarget(0), 2);
  EXPECT_EQ(wiring.delayTarget(1), 2);
  EXPECT_EQ(wiring.target(2).autoDelaySet, 0);
  EXPECT_EQ(wiring.links()[0].delaySet, 1);
  EXPECT_EQ(wiring.target(1).autoDelaySet, -1);
  EXPECT_EQ(wiring.target(kOut).autoDelaySet, -1);
  // Both of child 2's ports are written into buffers of their own: port 0
  // takes the delayed chain link, port 1 the delayed explicit one.
  EXPECT_EQ(wiring.combiningPorts(), 2);
  EXPECT_EQ(wiring.target(2).ports, 2);
  EXPECT_EQ(wiring.slotOf(kOut, 0), 1 + 1 + 2);
}

TEST(CAudioProcessWiringTest, MaxShiftsAddUpAlongEveryPossiblePath) {
  CAudioProcessWiring wiring;
  for (std::int32_t child = 0; child < 4; ++child) wiring.addChild(child != 3, false);
  CAudioProcessWiring::CLink link;
  link.source = 3;
  link.target = 1;
  wiring.addLink(link, {});
  wiring.finish(true);
  // Child 3 (out of order) doubles the rate twice into child 1; a negative
  // shift counts as none.
  const std::vector<std::int32_t> shifts{1, -1, 0, 2};
  wiring.computeMaxShifts(shifts);
  std::vector<std::int32_t> maxIn;
  for (std::int32_t child = 0; child < 4; ++child) maxIn.push_back(wiring.target(child).maxInShift);
  EXPECT_EQ(maxIn, (std::vector<std::int32_t>{0, 2, 2, 0}));
  EXPECT_EQ(wiring.target(kOut).maxInShift, 2);
}

}  // namespace
}  // namespace qln::test

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "support/GraphFixture.h"

namespace qln::test {
namespace {

class CAudioProcessLatencyTest : public GraphFixture {
 protected:
  static CDataNode delayNode(const std::string& name, std::int32_t samples,
                             const CAttrs& attrs = {}) {
    CAttrs all = attrs;
    all[CTestLatencyModule::kAttrLatency] = std::to_string(samples);
    return node(kTagLatency, name, all);
  }
  static std::vector<double> impulse(std::size_t length, std::size_t at) {
    std::vector<double> made(length, 0.0);
    made[at] = 1.0;
    return made;
  }
  static std::vector<std::size_t> hits(const std::vector<double>& signal) {
    std::vector<std::size_t> found;
    for (std::size_t n = 0; n < signal.size(); ++n) {
      if (signal[n] != 0.0) found.push_back(n);
    }
    return found;
  }
};

TEST_F(CAudioProcessLatencyTest, EarlierInputIsDelayedSoBothPortsAlign) {
  // Port 0 through 37 samples of latency, port 1 straight from the input.
  CDataNode paths = node("audio:process-def", "paths");
  paths.addChild(delayNode("slow", 37));
  paths.addChild(node(kTagProbe, "probe"));
  for (const auto& [src, dst] :
       {std::pair{"*", "slow"}, {"slow", "probe"}, {"*", "probe/1"}, {"probe", "*"}}) {
    paths.addChild(link(src, dst));
  }
  define(paths);
  makeGraph("paths", 16);
  const std::vector<double> out = run(impulse(128, 5), 13);
  const CTestProbeModule& probe = child<CTestProbe>("probe").module(0, 0);
  EXPECT_EQ(probe.firstHit[0], 5 + 37);
  EXPECT_EQ(probe.firstHit[1], 5 + 37);
  EXPECT_EQ(hits(out), (std::vector<std::size_t>{42}));
  EXPECT_EQ(out[42], 2.0);
  EXPECT_EQ(graph->latency(), 37);
}

TEST_F(CAudioProcessLatencyTest, LatencyAccumulatesAlongTheChainAndThroughComposites) {
  CDataNode inner = node("audio:process-def", "inner", {{"is-auto-links", "true"}});
  inner.addChild(delayNode("d2", 20));
  CDataNode chain = node("audio:process-def", "chain", {{"is-auto-links", "true"}});
  chain.addChild(delayNode("d1", 10));
  chain.addChild(inner);
  define(chain);
  makeGraph("chain", 32);
  EXPECT_EQ(graph->latency(), 30);
  EXPECT_EQ(hits(run(impulse(100, 3), 32)), (std::vector<std::size_t>{33}));
}

TEST_F(CAudioProcessLatencyTest, DryPathJoinsTheWetOneInTime) {
  // As the global bypass does: the chain's output takes the wet path and the
  // dry input through an explicit link; both arrive together and are summed.
  CDataNode dry = node("audio:process-def", "dry", {{"is-auto-links", "true"}});
  dry.addChild(node("audio:modNode", "in"));
  dry.addChild(delayNode("wet", 25));
  dry.addChild(node("audio:modNode", "join"));
  dry.addChild(link("in", "join"));
  define(dry);
  makeGraph("dry", 64);
  const std::vector<double> out = run(impulse(200, 50), 64);
  EXPECT_EQ(hits(out), (std::vector<std::size_t>{75}));
  EXPECT_EQ(out[75], 2.0);
}

TEST_F(CAudioProcessLatencyTest, DroppingTheSlowPathMovesTheAlignmentWithoutAStep) {
  // With `bp` 1 the slow child leaves the chain: the new lane, with the dry
  // link undelayed, is valid at once and the output crossfades to it.
  CDataNode dry = node("audio:process-def", "dry", {{"is-auto-links", "true"}});
  dry.addChild(paramNode("bp", "0"));
  dry.addChild(
      node("audio:process-bypass-state", "s", {{"id", "1"}, {"param", "bp"}, {"value", "1"}}));
  dry.addChild(node("audio:modNode", "in"));
  dry.addChild(delayNode("wet", 25, {{"bypass-state-id", "1"}}));
  dry.addChild(node("audio:modNode", "join"));
  dry.addChild(link("in", "join"));
  define(dry);
  makeGraph("dry", 64);
  EXPECT_EQ(graph->latency(), 25);
  run(std::vector<double>(128, 1.0), 64);
  set("plugin.dry.bp", 1.0);
  const std::vector<double> out = run(std::vector<double>(2048, 1.0), 64);
  EXPECT_EQ(graph->latency(), 0);
  // A constant input: whatever the crossfade of 720 samples mixes, the
  // level never steps by more than its half cosine's steepest step.
  const double steepest = 2.0 * std::numbers::pi / (2.0 * 720.0);
  for (std::size_t n = 1; n < out.size(); ++n) {
    ASSERT_LE(std::abs(out[n] - out[n - 1]), steepest) << n;
    ASSERT_LE(out[n], 2.0) << n;
  }
  EXPECT_EQ(out.back(), 2.0);
  // Settled: both links into the join now arrive undelayed.
  const std::vector<double> settled = run(impulse(64, 9), 64);
  EXPECT_EQ(hits(settled), (std::vector<std::size_t>{9}));
  EXPECT_EQ(settled[9], 2.0);
}

}  // namespace
}  // namespace qln::test

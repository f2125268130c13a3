/*
 * Exercises terminal children, whose modules read parameter slots, through GraphFixture. Each test
 * defines a chain holding one gain child, builds a graph, and then runs blocks of samples or reads
 * the terminal's state. The tests cover when a bound slot's new value reaches the module, channel
 * groups and single-group parameters, and remaps from enclosing definitions. They also cover the
 * logged error for a slot that cannot be bound, crossfade length, the half-cosine crossfade from
 * an old module to a fresh one, and stacked copies driven by a count parameter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "support/GraphFixture.h"
#include "support/LogCapture.h"

namespace qln::test {
namespace {

// defineChain auto-links a single child between the chain's input and output, so a run's output is
// whatever that child does to the input.
class CAudioProcessTerminalTest : public GraphFixture {
 protected:
  // "audio.<name>": a chain holding one gain child "g" built by `makeGain`,
  // plus `extra` children of the composite.
  void defineChain(const std::string& name, const CDataNode& gain,
                   std::vector<CDataNode> extra = {}) {
    // The extra children are declared before the gain child.
    CDataNode chain = node("audio:process-def", name, {{"is-auto-links", "true"}});
    for (CDataNode& more : extra) chain.addChild(std::move(more));
    chain.addChild(gain);
    define(chain);
  }
  // The defaults string may list several elements, as the stack tests use. paramChanges go to the
  // parameter node and allocAttrs to the slot allocation.
  static CDataNode gainWith(const std::string& defaults, const CAttrs& attrs = {},
                            const CAttrs& allocAttrs = {}, const CAttrs& paramChanges = {}) {
    CDataNode gain = node(kTagGain, "g", attrs);
    gain.addChild(paramNode("gain", defaults, paramChanges));
    gain.addChild(alloc("gain", CTestGainModule::kGainSlot, allocAttrs));
    return gain;
  }
  static std::vector<double> constant(std::size_t count, double value) {
    return std::vector<double>(count, value);
  }
  // Always the child named g in the current graph.
  CTestGain& gain() { return child<CTestGain>("g"); }
};

TEST_F(CAudioProcessTerminalTest, BoundSlotIsReadAtTheNextBlock) {
  defineChain("chain", gainWith("2"));
  makeGraph("chain");
  EXPECT_EQ(run(constant(4, 1.0), 4), constant(4, 2.0));
  // This records the update count after the first block, so later checks count only the updates
  // caused by set.
  const int updates = gain().module(0, 0).updates;
  set("plugin.chain.g.gain", 3.0);
  // Setting the parameter leaves the module alone until the next block runs.
  EXPECT_EQ(gain().module(0, 0).updates, updates);
  EXPECT_EQ(run(constant(4, 1.0), 4), constant(4, 3.0));
  EXPECT_EQ(gain().module(0, 0).updates, updates + 1);
  // A change that leaves the module's own value alone does not update it.
  set("plugin.chain.g.gain", 7.0, 1);
  run(constant(4, 1.0), 4);
  // Still one update: the change went to group 1, and module(0, 0) reads group 0 here.
  EXPECT_EQ(gain().module(0, 0).updates, updates + 1);
}

TEST_F(CAudioProcessTerminalTest, UnboundSlotsKeepTheModulesFallback) {
  defineChain("chain", node(kTagGain, "g"));
  makeGraph("chain");
  // With neither a parameter nor a slot allocation, the slot stays null and the module keeps its
  // own gain of 1.
  EXPECT_EQ(gain().paramSlot(CTestGainModule::kGainSlot), nullptr);
  EXPECT_EQ(gain().module(0, 0).gain, 1.0);
}

TEST_F(CAudioProcessTerminalTest, EachChannelReadsTheGroupOfItsChannelGroup) {
  defineChain("chain", gainWith("2"));
  // The graph uses 8-sample blocks and 3 channels, and groups are given for only two of them.
  makeGraph("chain", 8, 3);
  const std::int32_t groups[] = {0, 1};
  graph->setChannelGroups(groups);
  // The graph is prepared again after the groups are set; a falsy result means no error.
  ASSERT_FALSE(graph->prepare(kRate, 8, 3));
  set("plugin.chain.g.gain", 5.0, 1);
  std::vector<double> in(8, 1.0);
  std::vector<std::vector<double>> out(3, std::vector<double>(8));
  const double* inputs[] = {in.data(), in.data(), in.data()};
  double* outputs[] = {out[0].data(), out[1].data(), out[2].data()};
  graph->process(inputs, outputs, 8);
  // Channel 2 has no entry and reads group 0.
  EXPECT_EQ(out[0], constant(8, 2.0));
  EXPECT_EQ(out[1], constant(8, 5.0));
  EXPECT_EQ(out[2], constant(8, 2.0));
}

TEST_F(CAudioProcessTerminalTest, SingleGroupParameterIsReadAtGroupZero) {
  // Both channels map to group 1, yet this single-group parameter, set at group 0, reaches channel
  // 1.
  defineChain("chain", gainWith("2", {}, {}, {{CAudioParamDef::kAttrIsSingleGroup, "true"}}));
  makeGraph("chain", 8, 2);
  const std::int32_t groups[] = {1, 1};
  graph->setChannelGroups(groups);
  ASSERT_FALSE(graph->prepare(kRate, 8, 2));
  set("plugin.chain.g.gain", 6.0, 0);
  std::vector<double> in(8, 1.0);
  std::vector<double> out0(8), out1(8);
  const double* inputs[] = {in.data(), in.data()};
  double* outputs[] = {out0.data(), out1.data()};
  graph->process(inputs, outputs, 8);
  EXPECT_EQ(out1, constant(8, 6.0));
}

TEST_F(CAudioProcessTerminalTest, RemapsOfEnclosingDefinitionsRedirectTheSlot) {
  // "g.gain" is served by the chain's "master"; the gain's own `bias` by "^offset".
  CDataNode gainNode = gainWith("2");
  gainNode.addChild(alloc("bias", CTestGainModule::kBiasSlot));
  gainNode.addChild(node("audio:param-remap", "own", {{"orig", "bias"}, {"new", "^offset"}}));
  defineChain("chain", gainNode,
              {paramNode("master", "4"), paramNode("offset", "0.5"),
               node("audio:param-remap", "r", {{"orig", "g.gain"}, {"new", "master"}})});
  makeGraph("chain");
  // The output is 1 x 4 + 0.5 = 4.5; after the two changes below it becomes 1 x 2 + 1 = 3.
  EXPECT_EQ(run(constant(2, 1.0), 2), constant(2, 4.5));
  // Once remapped away, the gain's own parameter is never registered.
  EXPECT_EQ(collector->existingParam("plugin.chain.g.gain"), nullptr);
  set("plugin.chain.master", 2.0);
  set("plugin.chain.offset", 1.0);
  EXPECT_EQ(run(constant(2, 1.0), 2), constant(2, 3.0));
}

TEST_F(CAudioProcessTerminalTest, MissingTableSlotIsLoggedAndLeftUnbound) {
  LogCapture log;
  defineChain("chain", node(kTagGreedy, "g"));
  makeGraph("chain", 8, 2);
  // The greedy child's slot that cannot be bound produces exactly one logged error, and its
  // pointer stays null on channel 1 of this two-channel graph.
  EXPECT_EQ(log.count("regModuleParam error 5 // plugin.chain.g"), 1u);
  EXPECT_EQ(child<CAudioProcessTerminal<CTestGreedyModule>>("g").module(1, 0).missing, nullptr);
}

// The sample count is rate x length, rounded half away from zero. For example, 44100 x 0.001 =
// 44.1 gives 44, 1.5 gives 2, 2.5 gives 3, and 661.5 gives 662. An empty length expects 5 at 48
// kHz, and is-smooth-update false gives 0.
TEST_F(CAudioProcessTerminalTest, CrossfadeLengthIsRateTimesLengthRoundedHalfAway) {
  struct {
    double rate;
    const char* xfade;
    const char* smooth;
    std::int32_t samples;
  } const kCases[] = {
      {48000.0, "0.001", "true", 48}, {44100.0, "0.001", "true", 44},
      {1000.0, "0.0015", "true", 2},  {1000.0, "0.0025", "true", 3},
      {48000.0, "", "true", 5},       {44100.0, "0.015", "true", 662},
      {48000.0, "0.001", "false", 0},
  };
  int serial = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.xfade);
    // A fresh name per case gives each iteration its own definition and graph.
    const std::string name = "chain" + std::to_string(serial++);
    defineChain(name, gainWith("2", {{"xfade-length", c.xfade}, {"is-smooth-update", c.smooth}}));
    makeGraph(name);
    // Each case is prepared at its own rate, since the length depends on it.
    ASSERT_FALSE(graph->prepare(c.rate, 64, 1));
    EXPECT_EQ(gain().crossfadeLength(), c.samples);
  }
}

// A smooth slot of a terminal with `is-smooth-update`: the output follows
// (1/2 - c) old + (1/2 + c) new with c = -cos(pi n / N) / 2 over N samples.
class CAudioProcessCrossfadeTest : public CAudioProcessTerminalTest {
 protected:
  // This must equal the length that 0.001 s gives at the fixture's rate; the first crossfade test
  // asserts it.
  static constexpr std::int32_t kFade = 48;

  void SetUp() override {
    // Both the terminal and the slot allocation carry is-smooth-update. Without the allocation's
    // flag, the slot switches at the block, as PlainSlotOfASmoothTerminalSwitchesAtTheBlock shows.
    defineChain("chain", gainWith("2", {{"xfade-length", "0.001"}, {"is-smooth-update", "true"}},
                                  {{"is-smooth-update", "true"}}));
    makeGraph("chain", 64);
  }
  // At n = 0, c = -1/2, so the result is from. At n = kFade / 2, c = 0, so it is the mean of the
  // two. From kFade on, it is to.
  static double expected(std::int32_t n, double from, double to) {
    if (n >= kFade) return to;
    const double c = -std::cos(std::numbers::pi * n / kFade) / 2.0;
    return (0.5 - c) * from + (0.5 + c) * to;
  }
};

TEST_F(CAudioProcessCrossfadeTest, JumpMovesFromOldToNewAlongTheHalfCosine) {
  ASSERT_EQ(gain().crossfadeLength(), kFade);
  // One 17-sample block runs first, so the change arrives between blocks of a graph that is
  // already running.
  run(constant(17, 1.0), 17);
  set("plugin.chain.g.gain", 3.0);
  const int preparesBefore = gain().module(0, 0).prepares;
  // 100 samples run in 17-sample blocks, so the 48-sample fade spans three blocks and must still
  // follow one continuous curve.
  const std::vector<double> out = run(constant(100, 1.0), 17);
  for (std::int32_t n = 0; n < 100; ++n) {
    ASSERT_NEAR(out[static_cast<std::size_t>(n)], expected(n, 2.0, 3.0), 1e-12) << n;
  }
  // No step: the largest change between samples is that of the half cosine's middle.
  double largest = 0.0;
  for (std::size_t n = 1; n < out.size(); ++n) {
    largest = std::max(largest, std::abs(out[n] - out[n - 1]));
  }
  // The half cosine's slope peaks at (to - from) x pi / (2N), which here is pi / 96, about 0.033.
  EXPECT_LT(largest, (3.0 - 2.0) * std::numbers::pi / (2.0 * kFade) + 1e-9);
  // The fresh module was started again for it; the old one is now the spare.
  EXPECT_EQ(gain().module(0, 0).prepares, preparesBefore + 1);
  EXPECT_FALSE(gain().isCrossfading(0, 0));
  EXPECT_EQ(gain().module(0, 0).gain, 3.0);
}

TEST_F(CAudioProcessCrossfadeTest, PassingModulesCrossfadeToo) {
  set("plugin.chain.g.gain", 1.0);
  // With gain 1 against the default 2 on the ramp x = 0.25n + 1, the output moves from 2x to x.
  // Both modules therefore process the changing input during the fade.
  std::vector<double> ramp(kFade + 10);
  for (std::size_t n = 0; n < ramp.size(); ++n) ramp[n] = 0.25 * static_cast<double>(n) + 1.0;
  const std::vector<double> out = run(ramp, 64);
  for (std::int32_t n = 0; n < kFade + 10; ++n) {
    const double x = ramp[static_cast<std::size_t>(n)];
    ASSERT_NEAR(out[static_cast<std::size_t>(n)], expected(n, 2.0 * x, x), 1e-12) << n;
  }
}

TEST_F(CAudioProcessCrossfadeTest, ChangeDuringACrossfadeWaitsForItsEnd) {
  set("plugin.chain.g.gain", 3.0);
  // With blocks of 20, the fade to 3 covers samples 0 to 47 in blocks 0 to 2. The change to 5,
  // made after block 0, waits, and expected gives 3 for samples 48 to 59.
  std::vector<double> out = run(constant(20, 1.0), 20);
  set("plugin.chain.g.gain", 5.0);
  const std::vector<double> rest = run(constant(140, 1.0), 20);
  out.insert(out.end(), rest.begin(), rest.end());
  // The second crossfade starts with the first block after the first one ended
  // (block 3, sample 60).
  for (std::int32_t n = 0; n < 60; ++n) {
    ASSERT_NEAR(out[static_cast<std::size_t>(n)], expected(n, 2.0, 3.0), 1e-12) << n;
  }
  for (std::int32_t n = 60; n < 160; ++n) {
    ASSERT_NEAR(out[static_cast<std::size_t>(n)], expected(n - 60, 3.0, 5.0), 1e-12) << n;
  }
}

TEST_F(CAudioProcessTerminalTest, PlainSlotOfASmoothTerminalSwitchesAtTheBlock) {
  // The terminal is smooth, but its slot allocation lacks is-smooth-update, so the new value holds
  // for the whole next block with no fade.
  defineChain("chain", gainWith("2", {{"xfade-length", "0.001"}, {"is-smooth-update", "true"}}));
  makeGraph("chain");
  set("plugin.chain.g.gain", 3.0);
  EXPECT_EQ(run(constant(8, 1.0), 8), constant(8, 3.0));
  EXPECT_FALSE(gain().isCrossfading(0, 0));
}

// Copies in series, copy i reading element i + shift of `gain`, as many as
// the enclosing process's `count` says.
class CAudioProcessStackTest : public CAudioProcessTerminalTest {
 protected:
  void defineStack(const std::string& shift) {
    // The elements default to 2, 3 and 5, and the chain's count parameter, reached as ^count,
    // starts at 2.
    defineChain(
        "chain",
        gainWith("2, 3, 5",
                 {{"is-stacked", "true"}, {"stack-param", "^count"}, {"stack-index-shift", shift}}),
        {paramNode("count", "2")});
    makeGraph("chain");
  }
};

TEST_F(CAudioProcessStackTest, CopiesRunInSeriesReadingTheirElements) {
  defineStack("0");
  // The capacity of 10 matches the largest count the clamp test reaches.
  EXPECT_EQ(gain().stackCapacity(), 10);
  EXPECT_EQ(gain().copiesRunning(0), 2);
  // Two copies run in series, giving 2 x 3 = 6.
  EXPECT_EQ(run(constant(4, 1.0), 4), constant(4, 2.0 * 3.0));
  set("plugin.chain.count", 3.0);
  EXPECT_EQ(run(constant(4, 1.0), 4), constant(4, 2.0 * 3.0 * 5.0));
  // Element 3 lies beyond the defaults: it reads default element 0.
  set("plugin.chain.count", 4.0);
  EXPECT_EQ(run(constant(4, 1.0), 4), constant(4, 2.0 * 3.0 * 5.0 * 2.0));
  set("plugin.chain.g.gain", 7.0, 0, 1);
  EXPECT_EQ(run(constant(4, 1.0), 4), constant(4, 2.0 * 7.0 * 5.0 * 2.0));
  set("plugin.chain.count", 1.0);
  EXPECT_EQ(run(constant(4, 1.0), 4), constant(4, 2.0));
}

TEST_F(CAudioProcessStackTest, IndexShiftMovesEveryCopyUpByItsValue) {
  defineStack("1");
  // With shift 1, the two copies read elements 1 and 2, giving 3 x 5 = 15.
  EXPECT_EQ(run(constant(4, 1.0), 4), constant(4, 3.0 * 5.0));
}

// A count of 0 still runs one copy, and 10 runs all ten.
TEST_F(CAudioProcessStackTest, CountIsClampedToOneAndTheRangeMaximum) {
  defineStack("0");
  set("plugin.chain.count", 0.0);
  run(constant(4, 1.0), 4);
  EXPECT_EQ(gain().copiesRunning(0), 1);
  set("plugin.chain.count", 10.0);
  run(constant(4, 1.0), 4);
  EXPECT_EQ(gain().copiesRunning(0), 10);
}

TEST_F(CAudioProcessTerminalTest, StackedWithoutStackParameterIsOneCopy) {
  // Without stack-param the capacity is 1, and the single copy reads only element 0, giving 2.
  defineChain("chain", gainWith("2, 3", {{"is-stacked", "true"}}));
  makeGraph("chain");
  EXPECT_EQ(gain().stackCapacity(), 1);
  EXPECT_EQ(run(constant(4, 1.0), 4), constant(4, 2.0));
}

}  // namespace
}  // namespace qln::test

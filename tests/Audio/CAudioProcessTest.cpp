/*
 * Tests CAudioProcess composites end to end through GraphFixture. They cover which definitions may
 * become composites, and how links and declaration order fix the run sequence. They also cover how
 * cycles, port numbers, bypass states and input combine modes shape the signal, and how a
 * structure change fades from the old structure to the new. Further tests check that node children
 * pass buffers on without copying, that an output process gives the host the top process's output,
 * and that host blocks longer than the prepared length still produce every sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModOutput.h"
#include "support/GraphFixture.h"
#include "support/LogCapture.h"

namespace qln::test {
namespace {

class CAudioProcessTest : public GraphFixture {
 protected:
  // Copies the sequence view into a vector so EXPECT_EQ can compare it.
  static std::vector<std::int32_t> sequenceOf(const CAudioProcess& process) {
    const auto seq = process.sequence();
    return {seq.begin(), seq.end()};
  }
  // A gain child whose `gain` parameter has default `value`.
  static CDataNode gainNode(const std::string& name, const std::string& value,
                            const CAttrs& attrs = {}) {
    // Builds a gain child with its gain parameter and slot allocation, so value scales whatever
    // reaches it.
    CDataNode made = node(kTagGain, name, attrs);
    made.addChild(paramNode("gain", value));
    made.addChild(alloc("gain", CTestGainModule::kGainSlot));
    return made;
  }
  static std::vector<double> ones(std::size_t count) { return std::vector<double>(count, 1.0); }
};

// init refuses the second child named modA and returns an error instead of keeping both.
TEST_F(CAudioProcessTest, DuplicateChildNamesAreRefused) {
  CDataNode composite = node("audio:process-def", "dupes", {{"is-auto-links", "true"}});
  composite.addChild(node("audio:modNode", "modA"));
  composite.addChild(node("audio:modNode", "modA"));
  define(composite);
  CAudioProcessGraph made(*collector, {{"plugin", "audio"}});
  CErrorPtr error = made.init(*shared->findObject("audio.dupes"), "plugin.dupes");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioProcess_addProcess_DupeName Duplicate audio process name 'modA'.");
}

// Both the bare "audio" object and a modNode definition are refused, with the same message.
TEST_F(CAudioProcessTest, ProcessesAreMadeOnlyFromProcessDefinitions) {
  CAudioProcessGraph made(*collector, {{"plugin", "audio"}});
  CErrorPtr error = made.init(*shared->findObject("audio"), "plugin.audio");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class "
            "supplied.");

  define(node("audio:modNode", "lone"));
  CAudioProcess composite;
  error =
      composite.init(dynamic_cast<const CAudioProcessDefBase&>(*shared->findObject("audio.lone")),
                     made.context(), nullptr, "plugin.lone");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class "
            "supplied.");
}

TEST_F(CAudioProcessTest, SequencePlacesChildrenInPassesOverDeclarationOrder) {
  // c <- *, b <- c, a <- b, * <- a: one child per pass, last declared first.
  CDataNode backwards = node("audio:process-def", "backwards");
  // Declaration order a, b, c gives them indices 0, 1 and 2.
  for (const char* name : {"a", "b", "c"}) backwards.addChild(node("audio:modNode", name));
  for (const auto& [src, dst] : {std::pair{"*", "c"}, {"c", "b"}, {"b", "a"}, {"a", "*"}}) {
    backwards.addChild(link(src, dst));
  }
  define(backwards);
  makeGraph("backwards");
  // Each pass walks declaration order and places only children whose sources are already placed.
  // Pass one finds only c, pass two b, and pass three a.
  EXPECT_EQ(sequenceOf(top()), (std::vector<std::int32_t>{2, 1, 0}));
  EXPECT_TRUE(top().isSequenceComplete());

  // Marks made during a pass count for the children after it: one pass.
  CDataNode forwards = node("audio:process-def", "forwards");
  forwards.addChild(node("audio:modNode", "side"));
  for (const char* name : {"a", "b", "c"}) forwards.addChild(node("audio:modNode", name));
  for (const auto& [src, dst] :
       {std::pair{"*", "a"}, {"a", "b"}, {"b", "c"}, {"c", "*"}, {"c", "side"}}) {
    forwards.addChild(link(src, dst));
  }
  define(forwards);
  makeGraph("forwards");
  // side (index 0) depends on c, which is placed later in the same pass, so side waits for a
  // second pass: 1, 2, 3, then 0.
  EXPECT_EQ(sequenceOf(top()), (std::vector<std::int32_t>{1, 2, 3, 0}));
}

TEST_F(CAudioProcessTest, CycleLeavesItsProcessesUnplacedAndIsLogged) {
  LogCapture log;
  CDataNode cyclic = node("audio:process-def", "cyclic");
  cyclic.addChild(gainNode("a", "2"));
  cyclic.addChild(gainNode("b", "3"));
  cyclic.addChild(gainNode("c", "5"));
  for (const auto& [src, dst] : {std::pair{"b", "a"}, {"a", "b"}, {"*", "c"}, {"c", "*"}}) {
    cyclic.addChild(link(src, dst));
  }
  define(cyclic);
  makeGraph("cyclic");
  // a and b feed each other and stay unplaced, so c alone is placed.
  EXPECT_EQ(sequenceOf(top()), (std::vector<std::int32_t>{2}));
  EXPECT_FALSE(top().isSequenceComplete());
  EXPECT_EQ(log.count("process seq err // plugin.cyclic"), 1u);
  // The placed part runs.
  EXPECT_EQ(run(ones(8), 8), std::vector<double>(8, 5.0));
}

TEST_F(CAudioProcessTest, PortNumberInALinkAddressesThatInputPort) {
  CDataNode composite = node("audio:process-def", "ported");
  composite.addChild(gainNode("g", "3"));
  composite.addChild(node(kTagProbe, "modKoren"));
  // "modKoren/1" targets input port 1 of the probe.
  for (const auto& [src, dst] : {std::pair{"*", "g"}, {"g", "modKoren/1"}, {"modKoren", "*"}}) {
    composite.addChild(link(src, dst));
  }
  define(composite);
  makeGraph("ported");
  auto& probe = child<CTestProbe>("modKoren");
  EXPECT_EQ(probe.inputPortCount(), 2);
  std::vector<double> impulse(16, 0.0);
  impulse[5] = 1.0;
  // An impulse at sample 5 passes through gain 3 into port 1.
  const std::vector<double> out = run(impulse, 16);
  EXPECT_EQ(out[5], 3.0);
  const CTestProbeModule& seen = probe.module(0, 0);
  EXPECT_TRUE(seen.port1Seen);
  // Port 0 has no link in this composite and records no hit, while port 1 sees the impulse at
  // sample 5.
  EXPECT_EQ(seen.firstHit[0], -1);
  EXPECT_EQ(seen.firstHit[1], 5);
}

// n1 -> g (bypassed by state 7 while `bp` is 1) -> side (out of order) -> n2;
// `side` is reached only by its explicit link.
class CAudioProcessAutoLinksTest : public CAudioProcessTest {
 protected:
  void SetUp() override {
    CDataNode chain = node("audio:process-def", "chain", {{"is-auto-links", "true"}});
    chain.addChild(paramNode("bp", "0"));
    // State 7 is active while bp equals 1.
    chain.addChild(node("audio:process-bypass-state", "state7",
                        {{"id", "7"}, {"param", "bp"}, {"value", "1"}}));
    chain.addChild(node("audio:modNode", "n1"));
    // Parameters and states take no index, so the children are n1 = 0, g = 1, side = 2 and n2 = 3.
    chain.addChild(gainNode("g", "2", {{"bypass-state-id", "7"}}));
    chain.addChild(gainNode("side", "10", {{"is-outoforder", "true"}}));
    chain.addChild(node("audio:modNode", "n2"));
    define(chain);
    makeGraph("chain");
  }
};

TEST_F(CAudioProcessAutoLinksTest, ChainSkipsOutOfOrderAndBypassedChildren) {
  EXPECT_EQ(sequenceOf(top()), (std::vector<std::int32_t>{0, 1, 2, 3}));
  // side is placed, but its output does not join the chain, so the output is the input times g's
  // 2.
  EXPECT_EQ(run(ones(4), 4), std::vector<double>(4, 2.0));

  set("plugin.chain.bp", 1.0);
  settle();
  // The bypassed child is neither chained nor run; the side child runs on nothing.
  EXPECT_EQ(run(ones(4), 4), std::vector<double>(4, 1.0));
  EXPECT_EQ(sequenceOf(top()), (std::vector<std::int32_t>{0, 2, 3}));

  set("plugin.chain.bp", 0.0);
  settle();
  EXPECT_EQ(run(ones(4), 4), std::vector<double>(4, 2.0));
}

TEST_F(CAudioProcessAutoLinksTest, SwitchCrossfadesFromTheOldStructureWithoutASilence) {
  // 15 ms at 48 kHz. The new structure has no latency, so it is valid at
  // once: from the next block on the output moves from 2 (old) to 1 (new)
  // along the half cosine (1/2 - c) old + (1/2 + c) new, c = -cos(pi n / N) / 2.
  constexpr std::size_t kFade = 720;
  constexpr std::int32_t kBlock = 48;
  run(ones(kBlock), kBlock);
  set("plugin.chain.bp", 1.0);
  // 1440 samples run in blocks of 48. The first 720 follow the fade, and the rest give the new
  // structure's 1.
  const std::vector<double> out = run(ones(2 * kFade), kBlock);
  EXPECT_EQ(sequenceOf(top()), (std::vector<std::int32_t>{0, 2, 3}));
  // Restructuring is over once the fade has ended within this run.
  EXPECT_FALSE(top().isRestructuring());
  for (std::size_t n = 0; n < kFade; ++n) {
    const double c = -std::cos(std::numbers::pi * double(n) / kFade) / 2.0;
    ASSERT_NEAR(out[n], (0.5 - c) * 2.0 + (0.5 + c) * 1.0, 1e-9) << n;
  }
  for (std::size_t n = kFade; n < out.size(); ++n) ASSERT_EQ(out[n], 1.0) << n;
}

TEST_F(CAudioProcessAutoLinksTest, ChangeBeforeTheFirstBlockAppliesAtOnce) {
  set("plugin.chain.bp", 1.0);
  EXPECT_EQ(run(ones(4), 4), std::vector<double>(4, 1.0));
  EXPECT_FALSE(top().isRestructuring());
}

TEST_F(CAudioProcessTest, ExplicitLinksSwitchBetweenPathsWithBypassStates) {
  // As the oversampling switch does: port 1 of the probe comes from `a` while
  // `os` is 1 (state 34, inverted, is off) and from `b` otherwise.
  CDataNode switcher = node("audio:process-def", "switcher", {{"is-auto-links", "true"}});
  switcher.addChild(paramNode("os", "0"));
  switcher.addChild(
      node("audio:process-bypass-state", "s33", {{"id", "33"}, {"param", "os"}, {"value", "0"}}));
  switcher.addChild(node("audio:process-bypass-state", "s34",
                         {{"id", "34"}, {"param", "os"}, {"value", "0"}, {"is-inverted", "true"}}));
  switcher.addChild(gainNode("a", "3", {{"is-outoforder", "true"}}));
  switcher.addChild(gainNode("b", "5", {{"is-outoforder", "true"}}));
  switcher.addChild(node(kTagProbe, "probe"));
  switcher.addChild(link("*", "a"));
  switcher.addChild(link("*", "b"));
  switcher.addChild(link("a", "probe/1", {{"bypass-state-id", "33"}}));
  switcher.addChild(link("b", "probe/1", {{"bypass-state-id", "34"}}));
  define(switcher);
  makeGraph("switcher");
  // Probe: port 0 (the chain's input) plus port 1.
  EXPECT_EQ(run(ones(4), 4), std::vector<double>(4, 1.0 + 5.0));
  set("plugin.switcher.os", 1.0);
  settle();
  // With os = 1, s33 turns off and s34 turns on, so a feeds port 1: 1 + 3.
  EXPECT_EQ(run(ones(4), 4), std::vector<double>(4, 1.0 + 3.0));
}

TEST_F(CAudioProcessTest, SeveralActiveLinksIntoOnePortCombineByTheTargetsMode) {
  struct {
    const char* mode;
    double expected;
  } const kCases[] = {{"", 2.0 + 3.0}, {"avg", 2.5}, {"max", 3.0}};
  int serial = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    const std::string name = "combo" + std::to_string(serial++);
    CDataNode composite = node("audio:process-def", name);
    composite.addChild(gainNode("a", "2"));
    composite.addChild(gainNode("b", "3"));
    composite.addChild(node("audio:modNode", "join", {{"input-combo-mode", c.mode}}));
    for (const auto& [src, dst] :
         {std::pair{"*", "a"}, {"*", "b"}, {"a", "join"}, {"b", "join"}, {"join", "*"}}) {
      composite.addChild(link(src, dst));
    }
    define(composite);
    makeGraph(name);
    EXPECT_EQ(run(ones(4), 4), std::vector<double>(4, c.expected));
  }
}

TEST_F(CAudioProcessTest, NodesHandTheirInputOnWithoutACopy) {
  CDataNode nodes = node("audio:process-def", "nodes", {{"is-auto-links", "true"}});
  for (const char* name : {"n1", "n2", "n3"}) nodes.addChild(node("audio:modNode", name));
  nodes.addChild(gainNode("unity", "1"));
  define(nodes);
  makeGraph("nodes");
  // A 16-sample buffer is taken from the graph's pool, matching process(16).
  CAudioBufferRef fed = graph->context().bufferPool().acquire(16);
  CAudioBuffer* buffer = fed.get();
  top().input(0, 0) = std::move(fed);
  top().process(16);
  // Pointer equality shows the very buffer that was fed in leaves both the composite and the
  // middle node, so nothing was copied.
  EXPECT_EQ(top().output(0, 0).get(), buffer);
  EXPECT_EQ(child<CModNode>("n2").output(0, 0).get(), buffer);
  // The unity gain hands it on as well; held by every slot on the way.
  EXPECT_EQ(buffer->useCount(), 6);
}

TEST_F(CAudioProcessTest, OutputProcessGivesTheHostTheMainOutput) {
  CDataNode main = node("audio:process-def", "main", {{"is-auto-links", "true"}});
  main.addChild(gainNode("g", "4"));
  define(main);
  define(node("audio:modOutput", "modOutput"));
  makeGraph("main");
  // initOutput and prepare return an error pointer that is empty on success.
  ASSERT_FALSE(graph->initOutput(*shared->findObject("audio.modOutput"), "plugin.modOutput"));
  ASSERT_FALSE(graph->prepare(kRate, 8, 2));
  EXPECT_NE(dynamic_cast<CModOutput*>(graph->outputProcess()), nullptr);
  std::vector<double> left(8, 1.0);
  std::vector<double> right(8, -1.0);
  std::vector<double> outLeft(8), outRight(8);
  const double* in[] = {left.data(), right.data()};
  double* out[] = {outLeft.data(), outRight.data()};
  graph->process(in, out, 8);
  // The gain of 4 applies to each channel on its own, turning 1 into 4 and -1 into -4.
  EXPECT_EQ(outLeft, std::vector<double>(8, 4.0));
  EXPECT_EQ(outRight, std::vector<double>(8, -4.0));
  // The output process's channel 1 buffer is the very one top produced.
  EXPECT_EQ(graph->outputProcess()->output(0, 1).get(), top().output(0, 1).get());
}

TEST_F(CAudioProcessTest, LongHostBlocksRunInPreparedLengths) {
  CDataNode main = node("audio:process-def", "main", {{"is-auto-links", "true"}});
  main.addChild(gainNode("g", "2"));
  define(main);
  // The graph is prepared for 64-sample blocks.
  makeGraph("main", 64);
  std::vector<double> ramp(1000);
  for (std::size_t n = 0; n < ramp.size(); ++n) ramp[n] = static_cast<double>(n);
  // One host block of 1000 = 15 x 64 + 40 samples; every sample, including the last 40, must come
  // out doubled.
  const std::vector<double> out = run(ramp, 1000);
  for (std::size_t n = 0; n < ramp.size(); ++n) ASSERT_EQ(out[n], 2.0 * ramp[n]) << n;
}

}  // namespace
}  // namespace qln::test

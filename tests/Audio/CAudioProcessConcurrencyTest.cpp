// Parameters change on another thread while the audio thread processes
// blocks: run under ThreadSanitizer, the hand-over through the listeners'
// flags and the lock-free value reads must be free of data races, and the
// graph must settle on the last values.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "support/GraphFixture.h"

namespace qln::test {
namespace {

class CAudioProcessConcurrencyTest : public GraphFixture {
 protected:
  static constexpr std::int32_t kBlock = 64;
  static constexpr std::int32_t kChannels = 2;

  // in -> g (smooth gain) -> slow (30 samples, bypassed by bp) -> stack
  // (count copies of gain `level`), with a dry link from in to the output.
  void SetUp() override {
    CDataNode graphDef = node("audio:process-def", "conc", {{"is-auto-links", "true"}});
    graphDef.addChild(paramNode("bp", "0"));
    graphDef.addChild(paramNode("count", "1"));
    graphDef.addChild(paramNode("level", "1"));
    graphDef.addChild(
        node("audio:process-bypass-state", "s", {{"id", "1"}, {"param", "bp"}, {"value", "1"}}));
    graphDef.addChild(node("audio:modNode", "in"));
    CDataNode gain = node(kTagGain, "g", {{"is-smooth-update", "true"}, {"xfade-length", "0.001"}});
    gain.addChild(paramNode("gain", "1"));
    gain.addChild(alloc("gain", CTestGainModule::kGainSlot, {{"is-smooth-update", "true"}}));
    graphDef.addChild(gain);
    graphDef.addChild(node(kTagLatency, "slow", {{"latency", "30"}, {"bypass-state-id", "1"}}));
    CDataNode stack = node(kTagGain, "stack", {{"is-stacked", "true"}, {"stack-param", "^count"}});
    stack.addChild(alloc("^level", CTestGainModule::kGainSlot));
    graphDef.addChild(stack);
    graphDef.addChild(link("in", "*"));
    define(graphDef);
    makeGraph("conc", kBlock, kChannels);
  }

  std::vector<std::vector<double>> runBlock(double value) {
    std::vector<double> input(kBlock, value);
    std::vector<std::vector<double>> output(kChannels, std::vector<double>(kBlock));
    const double* inputs[] = {input.data(), input.data()};
    double* outputs[] = {output[0].data(), output[1].data()};
    graph->process(inputs, outputs, kBlock);
    return output;
  }
};

TEST_F(CAudioProcessConcurrencyTest, ParametersChangeWhileBlocksAreProcessed) {
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int round = 0; !done; ++round) {
      set("plugin.conc.g.gain", 0.5 + round % 3);
      set("plugin.conc.level", 1.0 + round % 2, 0, round % 2);
      if (round % 7 == 0) set("plugin.conc.bp", round % 14 == 0 ? 1.0 : 0.0);
      if (round % 11 == 0) set("plugin.conc.count", 1.0 + round % 3);
    }
  });
  for (int block = 0; block < 2000; ++block) {
    for (const std::vector<double>& channel : runBlock(1.0)) {
      for (const double sample : channel) ASSERT_TRUE(std::isfinite(sample));
    }
  }
  done = true;
  writer.join();

  set("plugin.conc.g.gain", 2.0);
  set("plugin.conc.level", 3.0);
  // Stack copy 1 reads element 1.
  set("plugin.conc.level", 3.0, 0, 1);
  set("plugin.conc.count", 2.0);
  set("plugin.conc.bp", 1.0);
  // Crossfades and delay changes settle within these blocks.
  for (int block = 0; block < 40; ++block) runBlock(1.0);
  auto& stackProcess = child<CTestGain>("stack");
  EXPECT_EQ(stackProcess.copiesRunning(0), 2);
  EXPECT_EQ(stackProcess.module(0, 0).gain, 3.0);
  EXPECT_EQ(stackProcess.module(0, 1).gain, 3.0);
  EXPECT_EQ(child<CTestGain>("g").module(0, 0).gain, 2.0);
  // Dry 1 plus wet 2 x 3 x 3.
  for (const std::vector<double>& channel : runBlock(1.0)) {
    EXPECT_EQ(channel, std::vector<double>(kBlock, 1.0 + 18.0));
  }
  EXPECT_EQ(graph->latency(), 0);
}

}  // namespace
}  // namespace qln::test

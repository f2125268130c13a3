#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Audio/CAudioProcessTerminalBase.h"
#include "ChainFixture.h"

namespace qln::test {
namespace {

class EmberlineChainTest : public ChainFixture {};

TEST_F(EmberlineChainTest, DefaultsBuildTheChainAtTheHostRate) {
  makeChain();
  // "1X" by default: both resamplers drop out and the group solo is off.
  EXPECT_EQ(sequenceNames(main()),
            (std::vector<std::string>{"modInputNode", "modPreUpsampler", "modHilbert",
                                      "modUpsamplerHilb", "modMainPre", "modEmberline",
                                      "modOutGain", "modPostDownsampler", "modBypass"}));
  EXPECT_TRUE(main().isSequenceComplete());
  CAudioProcess& effect = composite("modEmberline");
  EXPECT_EQ(sequenceNames(effect),
            (std::vector<std::string>{"modEQ", "modEQHilb", "modPhaseInv", "modKoren", "modEmphOut",
                                      "modDCFilter"}));
  EXPECT_TRUE(effect.isSequenceComplete());
  // Two shelf stages on each path.
  for (const char* stage : {"modEQ", "modEQHilb", "modEmphOut"}) {
    EXPECT_EQ(dynamic_cast<CAudioProcessTerminalBase&>(*effect.findProcess(stage)).copiesRunning(0),
              2)
        << stage;
  }
  // The Hilbert filter: 1103 + 2^7 samples late.
  EXPECT_EQ(graph->latency(), 1231);
}

TEST_F(EmberlineChainTest, HilbertPathTakesOneOfItsTwoLinksAtATime) {
  makeChain();
  std::int32_t effect = 0;
  while (childName(main(), effect) != "modEmberline") ++effect;
  auto sourcesOfPort1 = [&] {
    std::vector<std::string> names;
    for (std::int32_t source : main().activeSources(effect, 1)) {
      names.push_back(childName(main(), source));
    }
    return names;
  };
  EXPECT_EQ(sourcesOfPort1(), std::vector<std::string>{"modHilbert"});
  set("oversampling", 2.0);
  settle();
  EXPECT_EQ(sourcesOfPort1(), std::vector<std::string>{"modUpsamplerHilb"});
  set("oversampling", 1.0);
  settle();
  EXPECT_EQ(sourcesOfPort1(), std::vector<std::string>{"modHilbert"});
}

// The dry input comes out bit for bit, late by the reported latency: the
// Hilbert filter's 1231 samples at the host rate, and with oversampling the
// resamplers' delays at their rates, padded to whole host samples.
TEST_F(EmberlineChainTest, BypassGivesTheDryInputLateByTheReportedLatency) {
  struct {
    double oversampling;
    std::int32_t latency;
  } const kCases[] = {{1, 1231}, {2, 1758}, {3, 1790}, {4, 1806}};
  makeChain(256);
  set("bypass-enable", 1.0);
  std::vector<double> input(16384);
  for (std::size_t n = 0; n < input.size(); ++n) input[n] = std::sin(0.001 * double(n * n % 7919));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.oversampling);
    set("oversampling", c.oversampling);
    settle();
    const std::vector<double> output = run(input, 256);
    EXPECT_EQ(graph->latency(), c.latency);
    const auto latency = static_cast<std::size_t>(c.latency);
    for (std::size_t n = latency; n < input.size(); ++n) {
      ASSERT_EQ(output[n], input[n - latency]) << n;
    }
  }
}

// The emphasis shelves boost what the triode sees and cut it back after:
// at a small level the response keeps its shape.
TEST_F(EmberlineChainTest, EmphasisLeavesTheSmallSignalResponseFlat) {
  const double kFrequencies[] = {60.0, 1000.0, 8000.0};
  constexpr double kLevel = 1e-4;
  auto response = [&](double emphasis) {
    std::vector<double> levels;
    for (double frequency : kFrequencies) {
      makeChain();
      setDisplay("modEmberline.em-gain", emphasis, 0);
      const std::vector<double> output = run(sine(frequency, kLevel, 44100));
      levels.push_back(amplitudeAt(output, 22050, frequency));
    }
    return levels;
  };
  const std::vector<double> flat = response(0.0);
  const std::vector<double> emphasised = response(6.0);
  for (std::size_t index = 0; index < flat.size(); ++index) {
    EXPECT_NEAR(20.0 * std::log10(emphasised[index] / flat[index]), 0.0, 0.05)
        << kFrequencies[index];
  }
}

TEST_F(EmberlineChainTest, ThirdBandAddsAStageReadingElementTwo) {
  makeChain();
  set("modEmberline.band-count", 3.0);
  run(std::vector<double>(512, 0.0));
  CAudioProcess& effect = composite("modEmberline");
  for (const char* stage : {"modEQ", "modEQHilb", "modEmphOut"}) {
    auto& terminal = dynamic_cast<CAudioProcessTerminalBase&>(*effect.findProcess(stage));
    EXPECT_EQ(terminal.copiesRunning(0), 3) << stage;
    EXPECT_EQ(terminal.activeModule(0, 2).setup().element, 2) << stage;
  }
}

}  // namespace
}  // namespace qln::test

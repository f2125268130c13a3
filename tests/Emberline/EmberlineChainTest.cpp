#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Audio/CAudioProcessTerminalBase.h"
#include "ChainFixture.h"
#include "ReferenceChain.h"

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

// The emphasis shelves lift what the triode sees by the shelf's gain and
// cut it back after: at a small level the response keeps its shape.
TEST_F(EmberlineChainTest, EmphasisLeavesTheSmallSignalResponseFlat) {
  const double kFrequencies[] = {60.0, 1000.0, 8000.0};
  constexpr double kLevel = 1e-4;
  constexpr double kEmphasisDb = 6.0;
  constexpr std::size_t kWindow = 22050;
  struct CLevels {
    std::vector<double> atTriode, atOutput;
  };
  auto measure = [&](double emphasis) {
    CLevels levels;
    for (double frequency : kFrequencies) {
      makeChain();
      setDisplay("modEmberline.em-gain", emphasis, 0);
      // What modEQ hands to the triode's first input.
      std::vector<double> atTriode;
      const std::vector<double> output =
          run(sine(frequency, kLevel, 44100), 512, composite("modEmberline").findProcess("modEQ"),
              &atTriode);
      levels.atTriode.push_back(amplitudeAt(atTriode, kWindow, frequency));
      levels.atOutput.push_back(amplitudeAt(output, kWindow, frequency));
    }
    return levels;
  };
  auto db = [](double ratio) { return 20.0 * std::log10(ratio); };
  const CLevels flat = measure(0.0);
  const CLevels emphasised = measure(kEmphasisDb);
  const double shelfGains[] = {reference::decibels(kEmphasisDb), 1.0};
  const reference::CShelfPair shelves(shelfGains, kHostRate);
  for (std::size_t index = 0; index < flat.atOutput.size(); ++index) {
    const double frequency = kFrequencies[index];
    EXPECT_NEAR(db(emphasised.atTriode[index] / flat.atTriode[index]),
                db(shelves.magnitude(frequency, kHostRate)), 0.05)
        << frequency;
    EXPECT_NEAR(db(emphasised.atOutput[index] / flat.atOutput[index]), 0.0, 0.05) << frequency;
  }
  // The low shelf does lift the low tone.
  EXPECT_GT(db(emphasised.atTriode[0] / flat.atTriode[0]), 3.0);
}

// One channel in each of groups 0 to 3, each with its own tone; only groups
// 0 to 2 have a solo switch. While some group is soloed the others (group 3,
// which cannot be soloed, included) give the bypass's near-silence; with no
// solo the stage leaves the chain and every group is heard.
TEST_F(EmberlineChainTest, GroupSoloLetsOnlyTheSoloedGroupsThrough) {
  constexpr std::size_t kLength = 8192;
  constexpr std::size_t kWindow = 4096;
  constexpr std::int32_t kGroups = 4;
  makeChain(512, kHostRate, {0, 1, 2, 3});
  std::vector<double> frequencies;
  std::vector<std::vector<double>> inputs;
  for (std::int32_t group = 0; group < kGroups; ++group) {
    // Whole periods in the window.
    frequencies.push_back(static_cast<double>(40 + 20 * group) * kHostRate / kWindow);
    inputs.push_back(sine(frequencies.back(), 0.25, kLength));
  }
  auto inSequence = [&] {
    const std::vector<std::string> names = sequenceNames(main());
    return std::find(names.begin(), names.end(), "modGroupSolo") != names.end();
  };
  auto listen = [&] {
    settle();
    return runChannels(inputs);
  };
  CAudioParam& solo = param("io-params.channel-group-solo");
  check(solo.setValue(2, 0, 0.0, nullptr));
  const std::vector<std::vector<double>> open = listen();
  EXPECT_FALSE(inSequence());

  struct {
    double solo[3];
    bool heard[kGroups];
  } const kCases[] = {
      {{0, 1, 0}, {false, true, false, false}},
      {{1, 0, 1}, {true, false, true, false}},
      {{0, 0, 0}, {true, true, true, true}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.solo));
    for (std::int32_t group = 0; group < 3; ++group) {
      check(solo.setValue(group, 0, c.solo[group], nullptr));
    }
    const std::vector<std::vector<double>> outputs = listen();
    EXPECT_EQ(inSequence(), c.solo[0] + c.solo[1] + c.solo[2] > 0.0);
    for (std::int32_t group = 0; group < kGroups; ++group) {
      const auto& output = outputs[static_cast<std::size_t>(group)];
      const double frequency = frequencies[static_cast<std::size_t>(group)];
      if (c.heard[group]) {
        const double expected =
            amplitudeAt(open[static_cast<std::size_t>(group)], kWindow, frequency);
        EXPECT_NEAR(amplitudeAt(output, kWindow, frequency), expected, 1e-3 * expected) << group;
        continue;
      }
      for (std::size_t n = kLength - kWindow; n < kLength; ++n) {
        ASSERT_EQ(std::abs(output[n]), 1e-11) << "group " << group << " at " << n;
      }
    }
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

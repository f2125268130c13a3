#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModBypassModule.h"
#include "support/GraphFixture.h"

namespace qln::test {
namespace {

constexpr double kNearSilence = 1e-11;
constexpr std::int32_t kSoloGroups = 4;

// The signs the bypass's generator gives from its seed 0: s = 30013 s + 30011
// (mod 2^32) per sample, positive while bit 23 of the new s is set.
std::vector<double> nearSilence(std::size_t count) {
  std::vector<double> values;
  std::uint32_t s = 0;
  for (std::size_t n = 0; n < count; ++n) {
    s = static_cast<std::uint32_t>((std::uint64_t{s} * 30013u + 30011u) % (std::uint64_t{1} << 32));
    values.push_back(((s >> 23) & 1u) != 0 ? kNearSilence : -kNearSilence);
  }
  return values;
}

// An automatic chain: a node "pre" (the dry signal), a gain of 2 "wet" (the
// processed signal) and the bypass "b" under test, with `enable` and
// `group-solo` bound; optionally "pre" also feeds port 1 of "b" through a
// link that bypass state 7 disables while "dry-off" is 1.
class CModBypassTest : public GraphFixture {
 protected:
  enum class CHeard { kWet, kDry, kNearlySilent, kOther };

  void makeChain(bool dryLink, std::int32_t channels = 1) {
    CDataNode chain = node("audio:process-def", "chain", {{"is-auto-links", "true"}});
    chain.addChild(paramNode("dry-off", "0"));
    chain.addChild(node("audio:process-bypass-state", "state7",
                        {{"id", "7"}, {"param", "dry-off"}, {"value", "1"}}));
    chain.addChild(node("audio:modNode", "pre"));
    CDataNode wet = node(kTagGain, "wet");
    wet.addChild(paramNode("gain", "2"));
    wet.addChild(alloc("gain", CTestGainModule::kGainSlot));
    chain.addChild(wet);
    CDataNode bypass = node("audio:modBypass", "b");
    bypass.addChild(paramNode("enable", "0"));
    bypass.addChild(paramNode("group-solo", "0"));
    bypass.addChild(alloc("enable", CModBypassModule::kEnableSlot));
    bypass.addChild(
        alloc("group-solo", CModBypassModule::kGroupSoloSlot, {{"use-all-groups", "true"}}));
    chain.addChild(bypass);
    if (dryLink) chain.addChild(link("pre", "b/1", {{"bypass-state-id", "7"}}));
    define(chain);
    makeGraph("chain", 64, channels);
  }

  static std::vector<double> ramp(std::size_t count) {
    std::vector<double> values;
    for (std::size_t n = 0; n < count; ++n) values.push_back(0.5 + 0.25 * static_cast<double>(n));
    return values;
  }
  // What one block of the ramp gave. (Its inputs reach the bypass through
  // the alignment buffers of a process with two links, so sharing is
  // checked on the bypass alone, below.)
  CHeard heard() {
    const std::vector<double> in = ramp(8);
    const std::vector<double> out = run(in, 8);
    std::vector<double> doubled;
    for (double value : in) doubled.push_back(2.0 * value);
    if (out == doubled) return CHeard::kWet;
    if (out == in) return CHeard::kDry;
    for (double value : out) {
      if (value != kNearSilence && value != -kNearSilence) return CHeard::kOther;
    }
    return CHeard::kNearlySilent;
  }
};

// One graph for all cases: each case's values are heard from the next block on.
TEST_F(CModBypassTest, SwitchesChooseProcessedDryOrNearSilence) {
  makeChain(true);
  struct {
    const char* label;
    double enable;
    double solo[kSoloGroups];
    double dryOff;
    CHeard expected;
  } const kCases[] = {
      {"off", 0.0, {}, 0.0, CHeard::kWet},
      {"on at exactly 0.5", 0.5, {}, 0.0, CHeard::kDry},
      {"just below 0.5", 0.4999, {}, 0.0, CHeard::kWet},
      {"on", 1.0, {}, 0.0, CHeard::kDry},
      {"own group soloed", 1.0, {0.5, 0.0, 0.0, 0.0}, 0.0, CHeard::kNearlySilent},
      {"other group soloed", 1.0, {0.0, 0.0, 0.0, 1.0}, 0.0, CHeard::kNearlySilent},
      {"solo just below 0.5", 1.0, {0.0, 0.4999, 0.0, 0.0}, 0.0, CHeard::kDry},
      {"off beats solo", 0.0, {0.0, 0.0, 0.0, 1.0}, 0.0, CHeard::kWet},
      {"dry link disabled", 1.0, {}, 1.0, CHeard::kNearlySilent},
      {"dry link again", 1.0, {}, 0.0, CHeard::kDry},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    set("plugin.chain.b.enable", c.enable);
    for (std::int32_t group = 0; group < kSoloGroups; ++group) {
      set("plugin.chain.b.group-solo", c.solo[group], group);
    }
    set("plugin.chain.dry-off", c.dryOff);
    settle(8);
    EXPECT_EQ(heard(), c.expected);
  }
}

TEST_F(CModBypassTest, WithoutDryLinkNearSilenceFollowsEachChannelsGenerator) {
  makeChain(false, 2);
  set("plugin.chain.b.enable", 1.0);
  // Blocks of several lengths: each channel's generator goes on across them.
  const std::int32_t kBlocks[] = {7, 1, 20};
  const std::vector<double> in = ramp(28);
  std::vector<std::vector<double>> out(2, std::vector<double>(in.size()));
  std::int32_t at = 0;
  for (std::int32_t count : kBlocks) {
    const double* inputs[] = {in.data() + at, in.data() + at};
    double* outputs[] = {out[0].data() + at, out[1].data() + at};
    graph->process(inputs, outputs, count);
    at += count;
  }
  EXPECT_EQ(out[0], nearSilence(in.size()));
  EXPECT_EQ(out[1], nearSilence(in.size()));
}

TEST_F(CModBypassTest, HandsTheChosenInputBufferOnWithoutACopy) {
  makeChain(true);
  CModBypass& bypass = child<CModBypass>("b");
  CAudioBufferPool& pool = graph->context().bufferPool();
  const CAudioBufferRef processed = pool.acquire(8);
  const CAudioBufferRef dry = pool.acquire(8);
  std::fill(processed.data(), processed.data() + 8, 2.0);
  std::fill(dry.data(), dry.data() + 8, 1.0);
  struct {
    double enable;
    bool dryConnected;
    const CAudioBuffer* expected;
  } const kCases[] = {
      {0.0, true, processed.get()},
      {1.0, true, dry.get()},
      {1.0, false, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.dryConnected);
    set("plugin.chain.b.enable", c.enable);
    // Run alone, the switch takes its new input when told, as its parent does.
    bypass.applyChange();
    bypass.input(0, 0) = processed;
    bypass.input(1, 0) = c.dryConnected ? dry : CAudioBufferRef();
    bypass.process(8);
    const CAudioBufferRef& given = bypass.output(0, 0);
    ASSERT_TRUE(given);
    if (c.expected) {
      EXPECT_EQ(given.get(), c.expected);
    } else {
      EXPECT_NE(given.get(), processed.get());
      EXPECT_EQ(std::abs(given.data()[0]), kNearSilence);
    }
  }
}

}  // namespace
}  // namespace qln::test

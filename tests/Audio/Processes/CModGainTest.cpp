/*
 * Checks that the gain node placed after a node "in" multiplies each sample by its gain, gives 0
 * when muted and flips the sign when phase-invert is on. When the resulting factor is 1, the
 * output must be the same buffer as "in"'s output rather than a copy. Each case sets the three
 * parameters by path and then runs one block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "Audio/Processes/CModGainDef.h"
#include "Audio/Processes/CModGainModule.h"
#include "Audio/Processes/CModNode.h"
#include "support/GraphFixture.h"

namespace qln::test {
namespace {

// The gap between 1.0 and the next double: 1 + 2·kEps still counts as unity below, while 1 +
// 4·kEps is scaled.
constexpr double kEps = std::numeric_limits<double>::epsilon();

// -0.0 tells a buffer handed on from one multiplied by 1.0 and offset by 0.0.
const std::vector<double> kInput = {0.75, -1.5, 0.002, -7.25, -0.0, 1e300};

// memcmp compares bit patterns, so -0.0 and +0.0 differ here, which EXPECT_EQ on doubles would
// treat as equal.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The chain's input, a node "in", then the gain "g" under test.
class CModGainTest : public GraphFixture {
 protected:
  // With bound set, the three parameters start at unity gain with both switches off and are
  // allocated to the module's slots, so set() can reach them.
  void makeChain(bool bound) {
    CDataNode chain = node("audio:process-def", "chain", {{"is-auto-links", "true"}});
    chain.addChild(node("audio:modNode", "in"));
    CDataNode gain = node("audio:modGain", "g");
    if (bound) {
      gain.addChild(paramNode("gain", "1"));
      gain.addChild(paramNode("mute", "0"));
      gain.addChild(paramNode("phase-invert", "0"));
      gain.addChild(alloc("gain", CModGainModule::kGainSlot));
      gain.addChild(alloc("mute", CModGainModule::kMuteSlot));
      gain.addChild(alloc("phase-invert", CModGainModule::kPhaseInvertSlot));
    }
    chain.addChild(gain);
    define(chain);
    makeGraph("chain");
  }
  // True when the gain's output pointer is the same memory as "in"'s output, meaning the block was
  // passed through untouched.
  bool handedOn() {
    return child<CModGain>("g").output(0, 0).get() == child<CModNode>("in").output(0, 0).get();
  }
};

TEST_F(CModGainTest, FactorFollowsGainMuteAndPhaseInvertFromTheNextBlock) {
  makeChain(true);
  // The rows run in order on one graph. Each switch counts as on from 0.5 up: invert 0.5 at gain 2
  // gives -2, 0.4999 gives 2.
  struct {
    const char* label;
    double gain;
    double mute;
    double invert;
    double factor;
    bool handedOn;
  } const kCases[] = {
      {"unity", 1.0, 0.0, 0.0, 1.0, true},
      {"within rounding of 1", 1.0 + 2.0 * kEps, 0.0, 0.0, 1.0, true},
      {"beyond rounding of 1", 1.0 + 4.0 * kEps, 0.0, 0.0, 1.0 + 4.0 * kEps, false},
      {"inverted half", 0.5, 0.0, 1.0, -0.5, false},
      {"inverted unity", 1.0, 0.0, 1.0, -1.0, false},
      {"invert at exactly 0.5", 2.0, 0.0, 0.5, -2.0, false},
      {"invert just below 0.5", 2.0, 0.0, 0.4999, 2.0, false},
      {"back to unity", 1.0, 0.0, 0.0, 1.0, true},
      {"mute beats gain and invert", 3.0, 1.0, 1.0, 0.0, false},
      {"mute of unity at exactly 0.5", 1.0, 0.5, 0.0, 0.0, false},
      {"mute just below 0.5", 0.5, 0.4999, 0.0, 0.5, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    set("plugin.chain.g.gain", c.gain);
    set("plugin.chain.g.mute", c.mute);
    set("plugin.chain.g.phase-invert", c.invert);
    const std::vector<double> out = run(kInput, static_cast<std::int32_t>(kInput.size()));
    EXPECT_EQ(handedOn(), c.handedOn);
    if (c.handedOn) {
      EXPECT_TRUE(sameBits(out, kInput));
      continue;
    }
    // An exact comparison, since each sample should be the input times the factor in a single
    // multiply.
    for (std::size_t n = 0; n < kInput.size(); ++n) EXPECT_EQ(out[n], kInput[n] * c.factor) << n;
  }
}

// Without bound parameters the module behaves as unity with both switches off, so the input buffer
// is handed on.
TEST_F(CModGainTest, UnboundGainIsUnityWithBothSwitchesOff) {
  makeChain(false);
  EXPECT_TRUE(sameBits(run(kInput, static_cast<std::int32_t>(kInput.size())), kInput));
  EXPECT_TRUE(handedOn());
}

}  // namespace
}  // namespace qln::test

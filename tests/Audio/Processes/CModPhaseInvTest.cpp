/*
 * Checks the phase inverter "p" fed by a plain node "in": an enable of 0.5 or more negates every
 * sample, while a lower or unbound enable passes the input on. Results are compared as raw bits,
 * so signed zeros, a subnormal and an infinity count as well. When it does not negate, "p"'s
 * output must be the very buffer of "in".
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModPhaseInvDef.h"
#include "Audio/Processes/CModPhaseInvModule.h"
#include "support/GraphFixture.h"

namespace qln::test {
namespace {

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

const std::vector<double> kInput = {0.0,   -0.0,   1.5,
                                    -2.25, 1e-310, -std::numeric_limits<double>::infinity()};

// With flip set to kSignBit, this gives the bits the negated samples should have.
std::vector<std::uint64_t> bitsOf(const std::vector<double>& values, std::uint64_t flip = 0) {
  std::vector<std::uint64_t> bits;
  for (double value : values) bits.push_back(std::bit_cast<std::uint64_t>(value) ^ flip);
  return bits;
}

// The chain's input, a node "in", then the inverter "p" under test.
class CModPhaseInvTest : public GraphFixture {
 protected:
  void makeChain(bool bound) {
    CDataNode chain = node("audio:process-def", "chain", {{"is-auto-links", "true"}});
    chain.addChild(node("audio:modNode", "in"));
    CDataNode inverter = node("audio:modPhaseInv", "p");
    if (bound) {
      inverter.addChild(paramNode("enable", "0"));
      inverter.addChild(alloc("enable", CModPhaseInvModule::kEnableSlot));
    }
    chain.addChild(inverter);
    define(chain);
    makeGraph("chain");
  }
  // Compares buffer addresses, not values.
  bool handedOn() {
    return child<CModPhaseInv>("p").output(0, 0).get() == child<CModNode>("in").output(0, 0).get();
  }
};

TEST_F(CModPhaseInvTest, EnableNegatesEverySampleFromTheNextBlock) {
  makeChain(true);
  struct {
    double enable;
    bool negates;
  } const kCases[] = {{0.0, false}, {0.5, true}, {0.4999, false}, {1.0, true}, {0.0, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.enable);
    set("plugin.chain.p.enable", c.enable);
    // The whole input runs as a single block.
    const std::vector<double> out = run(kInput, static_cast<std::int32_t>(kInput.size()));
    // Negation flips the sign bit of every sample, zeros and infinities included.
    EXPECT_EQ(bitsOf(out), bitsOf(kInput, c.negates ? kSignBit : 0));
    EXPECT_EQ(handedOn(), !c.negates);
  }
}

TEST_F(CModPhaseInvTest, UnboundEnableIsOff) {
  makeChain(false);
  EXPECT_EQ(bitsOf(run(kInput, static_cast<std::int32_t>(kInput.size()))), bitsOf(kInput));
  EXPECT_TRUE(handedOn());
}

}  // namespace
}  // namespace qln::test

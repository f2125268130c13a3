#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Audio/Processes/CModKorenCoefficients.h"
#include "Audio/Processes/KorenFormula.h"
#include "support/GraphFixture.h"

namespace qln::test {
namespace {

using K = CModKorenCoefficients;
using CSlots = K::CSlotValues;

// Envelopes below and above full scale, both signs, and silence.
const std::vector<double> kInput = {0.3, -0.8, 0.05, 1.5, -0.2, 0.0, 0.7, -1.2};

// Port 1 of the twin graph gets kTwinGain x a + kTwinBias, a point off the
// diagonal the unconnected port 1 gives.
constexpr double kTwinGain = -0.6;
constexpr double kTwinBias = 0.2;

class CModKorenTest : public GraphFixture {
 protected:
  // A parameter wide enough for any slot value.
  static CDataNode wideParam(const std::string& name, double value) {
    std::ostringstream text;
    text.precision(17);
    text << value;
    return paramNode(
        name, text.str(),
        {{CAudioParamDef::kAttrMinValues, "-10000"}, {CAudioParamDef::kAttrMaxValues, "10000"}});
  }
  // A triode "k" with slot `slot` bound to a parameter of that slot's name.
  static CDataNode korenBinding(int slot, double value) {
    CDataNode koren = node(CModKorenTest::kTag, "k");
    koren.addChild(wideParam(kSlotNames[slot], value));
    koren.addChild(alloc(kSlotNames[slot], slot));
    return koren;
  }
  // "audio.<name>": "*" -> k and "*" -> twin -> k/1.
  void defineWithTwin(const std::string& name, const CDataNode& koren) {
    CDataNode graphNode = node("audio:process-def", name);
    CDataNode twin = node(kTagGain, "twin");
    twin.addChild(wideParam("gain", kTwinGain));
    twin.addChild(alloc("gain", CTestGainModule::kGainSlot));
    twin.addChild(wideParam("bias", kTwinBias));
    twin.addChild(alloc("bias", CTestGainModule::kBiasSlot));
    graphNode.addChild(twin);
    graphNode.addChild(koren);
    graphNode.addChild(link("*", "twin"));
    graphNode.addChild(link("*", "k"));
    graphNode.addChild(link("twin", "k/1"));
    graphNode.addChild(link("k", "*"));
    define(graphNode);
  }
  static void expectTriode(const std::vector<double>& out, const std::vector<double>& in,
                           const CSlots& slots, bool twin) {
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t n = 0; n < in.size(); ++n) {
      const double b = twin ? kTwinGain * in[n] + kTwinBias : in[n];
      const double expected = KorenFormula::output(slots, in[n], b);
      EXPECT_NEAR(out[n], expected, 1e-9 * std::max(1.0, std::abs(expected))) << "sample " << n;
    }
  }

  static constexpr const char* kTag = "audio:modKoren";
  static constexpr const char* kSlotNames[K::kSlotCount] = {
      "mu",    "x",     "kG1",  "kP",   "kVB",     "Imin",   "Imax",
      "Vbias", "Vgain", "mult", "mode", "voltage", "current"};
};

TEST_F(CModKorenTest, GivesTheTriodeFormulaOfBothPortsWithFallbacksForUnboundSlots) {
  defineWithTwin("unbound", node(kTag, "k"));
  makeGraph("unbound");
  expectTriode(run(kInput, 3), kInput, K::kFallbacks, true);
}

// Each slot bound alone to a value of its own: the slot it lands in is the
// one its index names, and the twelve others keep their fallbacks.
TEST_F(CModKorenTest, EachSlotIsBoundByItsIndex) {
  const CSlots changed = {80.0,  1.4, 900.0, 400.0, 1000.0, 1.0, 8.0,
                          150.0, 2.0, 0.8,   1.0,   0.3,    0.25};
  for (int slot = 0; slot < K::kSlotCount; ++slot) {
    SCOPED_TRACE(kSlotNames[slot]);
    const std::string name = std::string("slot_") + kSlotNames[slot];
    defineWithTwin(name, korenBinding(slot, changed[static_cast<std::size_t>(slot)]));
    makeGraph(name);
    CSlots expected = K::kFallbacks;
    expected[static_cast<std::size_t>(slot)] = changed[static_cast<std::size_t>(slot)];
    // The case tells the slots apart only if the change shows in the output.
    ASSERT_GT(std::abs(KorenFormula::output(expected, 0.3, 0.02) -
                       KorenFormula::output(K::kFallbacks, 0.3, 0.02)),
              1e-6);
    expectTriode(run(kInput, 8), kInput, expected, true);
  }
}

TEST_F(CModKorenTest, UnconnectedPort1TakesPort0) {
  CDataNode chain = node("audio:process-def", "chain", {{"is-auto-links", "true"}});
  chain.addChild(node(kTag, "k"));
  define(chain);
  makeGraph("chain");
  expectTriode(run(kInput, 8), kInput, K::kFallbacks, false);
}

TEST_F(CModKorenTest, ChangedSlotTakesEffectAtTheNextBlock) {
  defineWithTwin("live", korenBinding(K::kSlotVoltage, 0.5));
  makeGraph("live");
  const std::vector<double> first(kInput.begin(), kInput.begin() + 4);
  const std::vector<double> second(kInput.begin() + 4, kInput.end());
  expectTriode(run(first, 4), first, K::kFallbacks, true);
  set("plugin.live.k.voltage", 0.25);
  CSlots changed = K::kFallbacks;
  changed[K::kSlotVoltage] = 0.25;
  expectTriode(run(second, 4), second, changed, true);
}

}  // namespace
}  // namespace qln::test

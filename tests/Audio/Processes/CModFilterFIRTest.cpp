#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Audio/Processes/CModFilterFIRDef.h"
#include "Audio/Processes/CModFilterFIRModule.h"
#include "support/GraphFixture.h"
#include "support/LogCapture.h"

namespace qln::test {
namespace {

constexpr double kHostRate = 44100.0;
constexpr std::int32_t kBlock = 64;

// Items of the array built below.
enum CFirIndex { kHilbert = 0, kLowPass = 1 };

// Slot values as parameter defaults, in slot order; an empty one stays unbound.
struct CSettings {
  std::string count, index, latency, fixsr, length, freq, beta;
};

// A Hilbert and a low-pass generator in the array "shared::audio.fltarray.fir";
// filters "f" after a node "in", re-prepared at 44.1 kHz.
class CModFilterFIRTest : public GraphFixture {
 protected:
  static constexpr const char* kFirArray = "shared::audio.fltarray.fir";

  CModFilterFIRTest() {
    EXPECT_FALSE(registry.registerCreators(CAudioFilterCreators::table()));
    CDataNode generators("core:object", "flt");
    generators.addChild(node("audio:fltgen-firhilb", "hilb"));
    generators.addChild(node("audio:fltgen-firlp", "lp"));
    CDataNode arrays("core:object", "fltarray");
    CDataNode& fir = arrays.addChild(CDataNode("audio:fltgen-array", "fir"));
    fir.addChild(node("audio:fltgen-array-item", "hilb",
                      {{"index", "0"}, {"fltgen", "shared::audio.flt.hilb"}}));
    fir.addChild(node("audio:fltgen-array-item", "lp",
                      {{"index", "1"}, {"fltgen", "shared::audio.flt.lp"}}));
    CObject& audio = *shared->findObject("audio");
    CObject& builtGenerators = build(audio, generators);
    CObject& builtArrays = build(audio, arrays);
    check(builtGenerators.initialize());
    check(builtArrays.initialize());
  }

  static CDataNode filterNode(const CSettings& settings, const CAttrs& attrs = {}) {
    CAttrs all = attrs;
    if (!all.count("gen-array")) all["gen-array"] = kFirArray;
    CDataNode filter = node("audio:modFilterFIR", "f", all);
    const std::pair<const char*, const std::string*> slots[] = {
        {"count", &settings.count}, {"index", &settings.index},   {"latency", &settings.latency},
        {"fixsr", &settings.fixsr}, {"length", &settings.length}, {"freq", &settings.freq},
        {"beta", &settings.beta}};
    for (int slot = 0; slot < CModFilterFIRModule::kParamSlotCount; ++slot) {
      if (slots[slot].second->empty()) continue;
      filter.addChild(paramNode(
          slots[slot].first, *slots[slot].second,
          {{CAudioParamDef::kAttrMinValues, "0"}, {CAudioParamDef::kAttrMaxValues, "1000000"}}));
      filter.addChild(alloc(slots[slot].first, slot));
    }
    return filter;
  }
  void defineChain(const std::string& name, const CDataNode& filter) {
    CDataNode chain = node("audio:process-def", name, {{"is-auto-links", "true"}});
    chain.addChild(node("audio:modNode", "in"));
    chain.addChild(filter);
    define(chain);
    makeGraph(name, kBlock);
    check(graph->prepare(kHostRate, kBlock, 1));
  }
  CModFilterFIR& filter() { return child<CModFilterFIR>("f"); }
};

// The product's Hilbert filter: h = 44100 x 0.050023 / 2 is just above 1103.
const CSettings kHilbertSettings{"1", "0", "7", "0", "0.050023", "", ""};

TEST_F(CModFilterFIRTest, HilbertReportsHalfLengthPlusBlockLatency) {
  defineChain("hilb", filterNode(kHilbertSettings));
  EXPECT_EQ(filter().module(0, 0).responseLength(), 2207);
  EXPECT_EQ(filter().latency(), 1103 + 128);
  EXPECT_EQ(filter().maxLatency(), 1103 + 128);
}

// The ideal Hilbert transformer turns sin(w n) into -cos(w n); the process
// adds exactly its reported delay. The window keeps the magnitude within a
// few thousandths of 1 at 1 kHz.
TEST_F(CModFilterFIRTest, SineComesOutShiftedByQuarterPeriodAndDelayed) {
  defineChain("shift", filterNode(kHilbertSettings));
  constexpr std::int32_t kDelay = 1231;
  constexpr std::size_t kTaps = 2207;
  const double w = 2.0 * std::numbers::pi * 1000.0 / kHostRate;
  std::vector<double> input(12000);
  for (std::size_t n = 0; n < input.size(); ++n) input[n] = std::sin(w * static_cast<double>(n));
  const std::vector<double> output = run(input, kBlock);
  for (std::size_t n = kDelay + kTaps; n < output.size(); ++n) {
    const double expected = -std::cos(w * (static_cast<double>(n) - kDelay));
    ASSERT_NEAR(output[n], expected, 2e-3) << n;
  }
  // Silence before the delay: nothing leaks ahead of the reported latency.
  for (std::size_t n = 0; n < kDelay - 1103; ++n) ASSERT_EQ(output[n], 0.0) << n;
}

// With fixsr the low-pass is designed at 44.1 kHz: h = 44100^2 x 0.015 /
// (8 x 11025) = 330.75; unbound latency reads as 7; exponents round half
// away from zero and clamp to 0..14.
TEST_F(CModFilterFIRTest, LowPassLatencyFollowsDesignAndLatencySlot) {
  struct {
    const char* latency;
    std::int32_t block;
  } const kCases[] = {{"6", 64}, {"", 128}, {"4.5", 32}, {"20", 16384}};
  int serial = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.latency);
    defineChain("lp" + std::to_string(serial++),
                filterNode({"1", "1", c.latency, "1", "0.015", "11025", "18"}));
    EXPECT_EQ(filter().module(0, 0).responseLength(), 661);
    EXPECT_EQ(filter().latency(), 330 + c.block);
  }
}

TEST_F(CModFilterFIRTest, MissingGenArrayIsLoggedAndPassesTheInput) {
  LogCapture log;
  defineChain("missing",
              filterNode(kHilbertSettings, {{"gen-array", "shared::audio.fltarray.none"}}));
  EXPECT_EQ(log.count("The 'gen-array' 'shared::audio.fltarray.none' not found."), 1u);
  std::vector<double> input(300);
  for (std::size_t n = 0; n < input.size(); ++n) input[n] = std::sin(0.3 * static_cast<double>(n));
  EXPECT_EQ(run(input, kBlock), input);
  EXPECT_EQ(filter().latency(), 0);
}

TEST_F(CModFilterFIRTest, MoreThanOneResponseIsLoggedAndTheFirstUsed) {
  LogCapture log;
  defineChain("combine", filterNode({"2", "0", "7", "0", "0.050023", "", ""}));
  EXPECT_GE(log.count("FIR filter combining was not implemented yet!"), 1u);
  EXPECT_EQ(filter().latency(), 1103 + 128);
}

// The audio thread prepares the spare module again with the same set-up:
// the storage must stay where it is, and the response with it.
TEST_F(CModFilterFIRTest, PreparingAgainWithTheSameSetupKeepsTheStorage) {
  defineChain("again", filterNode(kHilbertSettings));
  CModFilterFIRModule& module = filter().module(0, 0);
  const double* storage = module.responseStorage();
  const std::int32_t capacity = module.convolution().responseCapacity();
  CAudioModuleSetup same = module.setup();
  same.mayAllocate = false;
  module.prepare(same);
  EXPECT_EQ(module.responseStorage(), storage);
  EXPECT_EQ(module.convolution().responseCapacity(), capacity);
  EXPECT_EQ(module.latency(), 1231);
}

// A longer response does not fit the prepared storage: the old one keeps
// running until the host prepares again; a shorter one is taken at once.
TEST_F(CModFilterFIRTest, RedesignTakesOnlyResponsesThatFit) {
  defineChain("grow", filterNode(kHilbertSettings));
  set("plugin.grow.f.length", 0.1);
  run(std::vector<double>(kBlock, 0.0), kBlock);
  EXPECT_EQ(filter().latency(), 1231);
  // h = 44100 x 0.1 / 2 = 2205.
  check(graph->prepare(kHostRate, kBlock, 1));
  EXPECT_EQ(filter().latency(), 2205 + 128);
  // h = 44100 x 0.01 / 2 = 220.5.
  set("plugin.grow.f.length", 0.01);
  run(std::vector<double>(kBlock, 0.0), kBlock);
  EXPECT_EQ(filter().latency(), 220 + 128);
}

}  // namespace
}  // namespace qln::test

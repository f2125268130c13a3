#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "Audio/Processes/CModFilterIIRDef.h"
#include "Audio/Processes/CModFilterIIRModule.h"
#include "support/GraphFixture.h"
#include "support/LogCapture.h"

namespace qln::test {
namespace {

// The items of the product's equaliser array "std".
enum CStdIndex { kOff, kPeaking, kLowShelf, kHighShelf, kLowPass, kHighPass };

std::string textOf(double value) {
  std::ostringstream text;
  text.precision(17);
  text << value;
  return text.str();
}

// A block with content from near DC to near Nyquist.
std::vector<double> testSignal(std::size_t count) {
  std::vector<double> signal(count);
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n);
    signal[n] = 0.5 * std::sin(0.01 * t) + 0.3 * std::sin(1.1 * t) + 0.2 * std::cos(2.9 * t);
  }
  return signal;
}

// A second-order section straight from the cookbook's shelf formulas, with
// the octave bandwidth: A = sqrt(gain), alpha = sin w0 sinh(ln2 / 2 bw w0 /
// sin w0), run in direct form I.
class CCookbookShelf {
 public:
  CCookbookShelf(bool low, double freq, double gain, double bw, double rate) {
    const double w0 = 2.0 * std::numbers::pi * freq / rate;
    const double a = std::sqrt(gain);
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2.0 * bw * w0 / std::sin(w0));
    const double beta = 2.0 * std::sqrt(a) * alpha;
    if (low) {
      b = {a * ((a + 1) - (a - 1) * cw + beta), 2 * a * ((a - 1) - (a + 1) * cw),
           a * ((a + 1) - (a - 1) * cw - beta)};
      d = {(a + 1) + (a - 1) * cw + beta, -2 * ((a - 1) + (a + 1) * cw),
           (a + 1) + (a - 1) * cw - beta};
    } else {
      b = {a * ((a + 1) + (a - 1) * cw + beta), -2 * a * ((a - 1) + (a + 1) * cw),
           a * ((a + 1) + (a - 1) * cw - beta)};
      d = {(a + 1) - (a - 1) * cw + beta, 2 * ((a - 1) - (a + 1) * cw),
           (a + 1) - (a - 1) * cw - beta};
    }
  }
  std::vector<double> run(const std::vector<double>& x) const {
    std::vector<double> y(x.size());
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
      y[n] = (b[0] * x[n] + b[1] * x1 + b[2] * x2 - d[1] * y1 - d[2] * y2) / d[0];
      x2 = x1;
      x1 = x[n];
      y2 = y1;
      y1 = y[n];
    }
    return y;
  }

 private:
  std::vector<double> b;
  std::vector<double> d;
};

// The product's "std" filter array; filters "f" after a node "in".
class CModFilterIIRTest : public GraphFixture {
 protected:
  CModFilterIIRTest() { buildStdFilterArray(); }

  // Slot values as parameter defaults, one per stack element ("2, 3").
  struct CSettings {
    std::string index;
    std::string freq;
    std::string gain;
    std::string bw;
  };
  static CDataNode filterNode(const CSettings& settings, const CAttrs& attrs = {}) {
    CAttrs all = attrs;
    if (!all.count("gen-array")) all["gen-array"] = kStdArray;
    CDataNode filter = node("audio:modFilterIIR", "f", all);
    const std::pair<const char*, const std::string*> slots[] = {{"index", &settings.index},
                                                                {"freq", &settings.freq},
                                                                {"gain", &settings.gain},
                                                                {"bw", &settings.bw}};
    for (int slot = 0; slot < 4; ++slot) {
      filter.addChild(paramNode(
          slots[slot].first, *slots[slot].second,
          {{CAudioParamDef::kAttrMinValues, "0"}, {CAudioParamDef::kAttrMaxValues, "1000000"}}));
      filter.addChild(alloc(slots[slot].first, slot));
    }
    return filter;
  }
  // "audio.<name>": "in" -> "f", with `extra` children first.
  void defineChain(const std::string& name, const CDataNode& filter,
                   std::vector<CDataNode> extra = {}) {
    CDataNode chain = node("audio:process-def", name, {{"is-auto-links", "true"}});
    for (CDataNode& more : extra) chain.addChild(std::move(more));
    chain.addChild(node("audio:modNode", "in"));
    chain.addChild(filter);
    define(chain);
    makeGraph(name);
  }
  CModFilterIIR& filter() { return child<CModFilterIIR>("f"); }
  // Whether the filter's output is the very buffer it was given.
  bool handsItsInputOn() {
    return filter().output(0, 0).data() == child<CAudioProcessBase>("in").output(0, 0).data();
  }
};

// A shelf of +6 dB: the low one at 143 Hz lifts DC by the gain and leaves
// Nyquist alone (H(1) = A^2, H(-1) = 1), the high one at 2830 Hz the reverse.
TEST_F(CModFilterIIRTest, ShelvesReachTheirGainAtTheirEnd) {
  const double sixDb = std::pow(10.0, 6.0 / 20.0);
  struct {
    CStdIndex index;
    const char* freq;
    double dcDb;
    double nyquistDb;
  } const kCases[] = {{kLowShelf, "143", 6.0, 0.0}, {kHighShelf, "2830", 0.0, 6.0}};
  int serial = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.freq);
    defineChain("shelf" + std::to_string(serial++),
                filterNode({std::to_string(c.index), c.freq, textOf(sixDb), "3.1"}));
    constexpr std::size_t kSettle = 48000;
    const std::vector<double> dc = run(std::vector<double>(kSettle, 1.0), 64);
    EXPECT_NEAR(20.0 * std::log10(dc.back()), c.dcDb, 1e-6);
    std::vector<double> alternating(kSettle);
    for (std::size_t n = 0; n < kSettle; ++n) alternating[n] = n % 2 ? -1.0 : 1.0;
    const std::vector<double> nyquist = run(alternating, 64);
    EXPECT_NEAR(20.0 * std::log10(std::abs(nyquist.back())), c.nyquistDb, 1e-6);
  }
}

TEST_F(CModFilterIIRTest, IndexOffHandsTheBufferOnUnchanged) {
  defineChain("off", filterNode({"0", "143", "2", "3.1"}));
  const std::vector<double> input = testSignal(200);
  EXPECT_EQ(run(input, 64), input);
  EXPECT_TRUE(handsItsInputOn());
  EXPECT_EQ(filter().module(0, 0).passPort(), 0);
}

// Copy i reads element i: a low shelf at 143 Hz, then a high shelf at 2830 Hz.
TEST_F(CModFilterIIRTest, StackedCopiesRunTheirOwnElementsInSeries) {
  defineChain("stack",
              filterNode({"2, 3", "143, 2830", "2, 0.5", "3.1, 1.5"},
                         {{"is-stacked", "true"}, {"stack-param", "^count"}}),
              {paramNode("count", "2")});
  ASSERT_EQ(filter().copiesRunning(0), 2);
  const std::vector<double> input = testSignal(400);
  const std::vector<double> expected =
      CCookbookShelf(false, 2830.0, 0.5, 1.5, kRate)
          .run(CCookbookShelf(true, 143.0, 2.0, 3.1, kRate).run(input));
  const std::vector<double> output = run(input, 64);
  for (std::size_t n = 0; n < input.size(); ++n) {
    ASSERT_NEAR(output[n], expected[n], 1e-12) << n;
  }
}

TEST_F(CModFilterIIRTest, MissingGenArrayIsLoggedAndPassesTheInput) {
  LogCapture log;
  defineChain("missing",
              filterNode({"2", "143", "2", "3.1"}, {{"gen-array", "shared::audio.fltarray.none"}}));
  EXPECT_EQ(log.count("The 'gen-array' 'shared::audio.fltarray.none' not found."), 1u);
  const std::vector<double> input = testSignal(100);
  EXPECT_EQ(run(input, 64), input);
  EXPECT_TRUE(handsItsInputOn());
}

// At and above Nyquist every design of the array is made at the cap, so the
// output is that of the cap's filter: finite, and a filter indeed.
TEST_F(CModFilterIIRTest, FrequenciesAtOrAboveNyquistAreDesignedAtTheCap) {
  defineChain("nyquist", filterNode({"0", "1000", "4", "3.1"}));
  const std::vector<double> input = testSignal(256);
  const auto runWith = [&](int index, double freq, double bw) {
    makeGraph("nyquist");
    set("plugin.nyquist.f.index", index);
    set("plugin.nyquist.f.freq", freq);
    set("plugin.nyquist.f.bw", bw);
    return run(input, 64);
  };
  const double cap = CModFilterIIRModule::kMaxDesignFraction * kRate;
  for (int index : {kPeaking, kLowShelf, kHighShelf, kLowPass, kHighPass}) {
    for (double bw : {0.1, 3.1, 6.0}) {
      SCOPED_TRACE(testing::Message() << "index " << index << ", bw " << bw);
      const std::vector<double> atCap = runWith(index, cap, bw);
      EXPECT_EQ(filter().module(0, 0).sectionCount(), 1);
      for (double value : atCap) ASSERT_TRUE(std::isfinite(value));
      for (double fraction : {0.5, 0.75, 1.0, 4.0}) {
        EXPECT_EQ(runWith(index, fraction * kRate, bw), atCap) << fraction;
      }
    }
  }
}

// A zero frequency puts 0 / 0 into the cookbook's bandwidth term.
TEST_F(CModFilterIIRTest, DesignThatIsNotFinitePassesTheInput) {
  defineChain("zero", filterNode({"2", "0", "2", "3.1"}));
  const std::vector<double> input = testSignal(100);
  EXPECT_EQ(run(input, 64), input);
  EXPECT_EQ(filter().module(0, 0).sectionCount(), 0);
}

}  // namespace
}  // namespace qln::test

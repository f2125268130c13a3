/*
 * Tests the IIR filter against CReferenceCascade, a direct per-sample evaluation of each section's
 * difference equation. The tests cover cascades of every section kind, sections from the
 * generators, arbitrary block splits, coefficient changes mid-signal, processing with no sections,
 * flushing a decaying tail, and reset. Each filter result must match the reference within a
 * tolerance relative to the expected sample.
 */
#include "Audio/Filters/CDSPFilterIIR.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Audio/Filters/CAudioFilterMagnusGen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "FilterGenFixture.h"

namespace qln::test {
namespace {

using CKind = CAudioFilterSection::CKind;

// Each section's difference equation in series on every sample,
// y[n] = (b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]) / a0,
// with coefficients that can change while the history stays. An added
// section has no output yet; its past inputs are what its predecessor gave.
class CReferenceCascade {
 public:
  // Only indices beyond the current count get new history, so surviving sections keep theirs.
  // Going from 2 to 3 sections seeds history[2] with section 1's last two outputs as inputs and
  // zero outputs.
  void setSections(const std::vector<CAudioFilterSection>& newSections) {
    for (std::size_t i = sections.size(); i < newSections.size(); ++i) {
      history.resize(i + 1);
      history[i] = i == 0 ? CPast() : CPast{history[i - 1].y1, history[i - 1].y2, 0.0, 0.0};
    }
    sections = newSections;
    // Shrinking discards the history of dropped sections, so re-adding one seeds it again from its
    // predecessor.
    history.resize(sections.size());
  }

  double step(double x) {
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const CAudioFilterSection& s = sections[i];
      CPast& past = history[i];
      const double y =
          (s.b0 * x + s.b1 * past.x1 + s.b2 * past.x2 - s.a1 * past.y1 - s.a2 * past.y2) / s.a0;
      // Shifts the delay line: the current input and output become x1 and y1, and the old ones
      // become x2 and y2.
      past = {x, past.x1, y, past.y1};
      // Each section's output is the next section's input; with no sections, the input is returned
      // unchanged.
      x = y;
    }
    return x;
  }

  std::vector<double> run(const std::vector<double>& input) {
    std::vector<double> output;
    for (const double x : input) output.push_back(step(x));
    return output;
  }

 private:
  struct CPast {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  };
  std::vector<CAudioFilterSection> sections;
  std::vector<CPast> history;
};

CAudioFilterSectionList listOf(const std::vector<CAudioFilterSection>& sections) {
  CAudioFilterSectionList list;
  // add() reports whether the section fit, and every section given here is expected to fit.
  for (const CAudioFilterSection& section : sections) EXPECT_TRUE(list.add(section));
  return list;
}

std::vector<double> impulse(std::size_t length) {
  std::vector<double> signal(length, 0.0);
  signal[0] = 1.0;
  return signal;
}

// Deterministic noise in -1..1.
std::vector<double> noise(std::size_t length) {
  std::vector<double> signal;
  // A fixed seed makes every run produce the same signal.
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < length; ++i) {
    state = state * 1664525u + 1013904223u;  // Numerical Recipes' LCG
    // state / 2^31 lies in [0, 2), so subtracting 1 maps it into [-1, 1).
    signal.push_back(state / 2147483648.0 - 1.0);
  }
  return signal;
}

void expectSameSignal(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // The tolerance is absolute near zero and relative above magnitude 1. ASSERT stops at the
    // first sample that differs.
    ASSERT_NEAR(actual[i], expected[i], 1e-12 * std::max(1.0, std::fabs(expected[i])))
        << "sample " << i;
  }
}

// One stable section of every kind, in the forms the kinds promise, with a0
// away from 1 so that the normalisation shows.
std::vector<CAudioFilterSection> everyKind() {
  // Fields are b0, b1, b2, a0, a1, a2, kind, matching their use in CReferenceCascade::step. For
  // example, the low-pass row has b0 = b2 with b1 = 2 b0, and the first-order rows have zero b2
  // and a2.
  return {
      {0.3, -0.2, 0.1, 1.7, -0.9, 0.4, CKind::kGeneral},
      {0.05, 0.1, 0.05, 1.3, -1.1, 0.4, CKind::kLowPass},
      {0.6, -1.2, 0.6, 2.0, -1.2, 0.5, CKind::kHighPass},
      {0.2, 0.0, -0.2, 1.5, -1.0, 0.6, CKind::kBandPass},
      {1.0, -1.4, 1.0, 1.2, -1.4, 0.8, CKind::kNotch},
      {0.3, 0.0, 0.0, 1.1, -0.8, 0.0, CKind::kFirstOrderLowPass},
      {0.9, -0.9, 0.0, 1.0, -0.8, 0.0, CKind::kFirstOrderHighPass},
      {0.7, -0.7, 0.0, 1.3, -0.9, 0.0, CKind::kFirstOrderHighPassGain},
  };
}

// Processes in place, passing the same buffer as input and output.
std::vector<double> filtered(CDSPFilterIIR& filter, std::vector<double> signal) {
  filter.process(signal.data(), signal.data(), static_cast<std::int32_t>(signal.size()));
  return signal;
}

TEST(CDSPFilterIIRTest, CascadeOfEveryKindFollowsTheDifferenceEquation) {
  const std::vector<CAudioFilterSection> sections = everyKind();
  CDSPFilterIIR filter;
  filter.setSections(listOf(sections));
  EXPECT_EQ(filter.sectionCount(), static_cast<int>(sections.size()));
  CReferenceCascade reference;
  reference.setSections(sections);
  const std::vector<double> input = impulse(400);
  expectSameSignal(filtered(filter, input), reference.run(input));
}

using CDSPFilterIIRGeneratorsTest = test::FilterGenFixture;

// Every generated section keeps the form its kind promises, or the kernel
// chosen by the kind would compute another filter.
TEST_F(CDSPFilterIIRGeneratorsTest, GeneratedSectionsRunAsTheirCoefficientsSay) {
  struct CGenerator {
    const char* tag;
    int typeCount;
  };
  const CGenerator generators[] = {
      {CAudioFilterRBJGen::kTag, CAudioFilterRBJGen::kTypeCount},
      {CAudioFilterMagnusGen::kTag, CAudioFilterMagnusGen::kTypeCount},
      {CAudioFilterLPHP1Gen::kTag, CAudioFilterLPHP1Gen::kTypeCount},
  };
  const std::vector<double> input = impulse(300);
  for (const CGenerator& generator : generators) {
    for (int type = 0; type < generator.typeCount; ++type) {
      SCOPED_TRACE(std::string(generator.tag) + " type " + std::to_string(type));
      root = std::make_unique<CObject>();
      CDataNode flt = holder();
      flt.addChild(CDataNode(generator.tag, "gen"))
          .attr(CAudioFilterGen::kAttrType, std::to_string(type));
      // Pole radius 0.9 for the RBJ all-pass that reads bw as one.
      const double bw = type == CAudioFilterRBJGen::kAllPassRadius ? 0.9 : 1.5;
      const CAudioFilterSectionList sections =
          generate(loadAndFind<CAudioFilterGen>(flt, "flt.gen"), 2000.0, 2.0, bw);
      ASSERT_EQ(sections.size(), 1);
      CDSPFilterIIR filter;
      filter.setSections(sections);
      CReferenceCascade reference;
      // Copies the fixed-capacity list into a vector through its iterators.
      reference.setSections({sections.begin(), sections.end()});
      expectSameSignal(filtered(filter, input), reference.run(input));
    }
  }
}

TEST(CDSPFilterIIRTest, BlocksOfAnySizeContinueWhereTheLastEnded) {
  const std::vector<CAudioFilterSection> sections = everyKind();
  const std::vector<double> input = noise(600);
  CReferenceCascade reference;
  reference.setSections(sections);
  const std::vector<double> expected = reference.run(input);

  CDSPFilterIIR filter;
  filter.setSections(listOf(sections));
  std::vector<double> output(input.size());
  std::size_t at = 0;
  // The block sizes sum to 600, the input length, which is asserted below.
  for (const std::size_t block : {1, 7, 64, 200, 5, 323}) {
    filter.process(input.data() + at, output.data() + at, static_cast<std::int32_t>(block));
    at += block;
  }
  ASSERT_EQ(at, input.size());
  expectSameSignal(output, expected);
}

// New coefficients take over the signal's history; a section added, or
// dropped and added again, has no output of its own yet.
TEST(CDSPFilterIIRTest, NewSectionsKeepTheHistoryOfThoseThatStay) {
  // after keeps before's two sections with a changed a1 in the first and a new numerator in the
  // second, then adds a third.
  std::vector<CAudioFilterSection> before = everyKind();
  before.resize(2);
  std::vector<CAudioFilterSection> after = everyKind();
  after.resize(3);
  after[0].a1 = -1.0;
  after[1].b0 = after[1].b2 = 0.07;
  after[1].b1 = 0.14;
  const std::vector<double> input = noise(300);
  const std::vector<double> first(input.begin(), input.begin() + 100);
  const std::vector<double> second(input.begin() + 100, input.end());

  // The second case shrinks to one section before growing to three. That drops section 1, so it
  // comes back seeded from section 0's outputs instead of keeping its own history.
  const std::vector<std::vector<CAudioFilterSection>> changes[] = {
      {after},
      {{before[0]}, after},
  };
  for (const auto& steps : changes) {
    SCOPED_TRACE(std::to_string(steps.size()) + " changes");
    CReferenceCascade reference;
    reference.setSections(before);
    // The output is discarded; only the history this run leaves behind matters.
    reference.run(first);
    CDSPFilterIIR filter;
    filter.setSections(listOf(before));
    filtered(filter, first);
    for (const std::vector<CAudioFilterSection>& step : steps) {
      reference.setSections(step);
      filter.setSections(listOf(step));
    }
    expectSameSignal(filtered(filter, second), reference.run(second));
  }
}

// setSections is never called, and the signal must pass unchanged both into a separate buffer and
// in place.
TEST(CDSPFilterIIRTest, WithoutSectionsTheSignalPassesUnchanged) {
  const std::vector<double> input = noise(64);
  CDSPFilterIIR filter;
  std::vector<double> output(input.size());
  filter.process(input.data(), output.data(), static_cast<std::int32_t>(input.size()));
  EXPECT_EQ(output, input);
  EXPECT_EQ(filtered(filter, input), input);
}

// Without the flush the tail would decay as 0.5^n, through the denormal
// range, long after the block ends.
TEST(CDSPFilterIIRTest, ASilentTailEndsInExactZerosAndResetForgetsTheSignal) {
  CDSPFilterIIR filter;
  // With a pole at 0.5, the impulse response is 0.5^(n+1), still positive at the 200th sample.
  filter.setSections(listOf({{0.5, 0.0, 0.0, 1.0, -0.5, 0.0, CKind::kFirstOrderLowPass}}));
  const std::vector<double> response = filtered(filter, impulse(200));
  EXPECT_GT(response.back(), 0.0);
  // The plain recursion would continue with 0.5^201 and smaller values, so exact zeros show that
  // the filter cleared the tail.
  EXPECT_EQ(filtered(filter, std::vector<double>(50, 0.0)), std::vector<double>(50, 0.0));

  // Ones leave nonzero state; after reset, the impulse must reproduce the response of a fresh
  // filter.
  filtered(filter, std::vector<double>(3, 1.0));
  filter.reset();
  EXPECT_EQ(filtered(filter, impulse(200)), response);
}

}  // namespace
}  // namespace qln::test

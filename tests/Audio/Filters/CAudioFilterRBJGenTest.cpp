/*
 * Tests the cookbook biquad generator. Every type is checked against closed-form magnitudes at DC,
 * at the frequency and at Nyquist. The attribute flags are checked for how they pick the Q or flip
 * polarity, the shelves for exact flatness at unity gain, and invalid type strings for rejection
 * at load. rbj() does not reset the root, so each test does that before each load.
 */
#include "Audio/Filters/CAudioFilterRBJGen.h"

#include <cmath>
#include <numbers>
#include <string>

#include "FilterGenFixture.h"
#include "support/FilterResponse.h"

namespace qln::test {
namespace {

using test::FilterGenFixture;
using test::responseOf;

constexpr double kFreq = 1000.0;
constexpr double kGain = 2.0;
constexpr double kOctaves = 1.5;
constexpr double kNyquist = FilterGenFixture::kSampleRate / 2.0;
constexpr double kTolerance = 1e-9;

// The cookbook's Q for a bandwidth in octaves at kFreq: alpha = sin(w0)
// sinh(ln2/2 bw w0 / sin(w0)) and Q = sin(w0) / (2 alpha).
double cookbookQ(double octaves) {
  const double w0 = 2.0 * std::numbers::pi * kFreq / FilterGenFixture::kSampleRate;
  // Since w0 / sin(w0) is above 1 for any w0 between 0 and pi, this Q is smaller than the analog Q
  // for the same octaves. That difference is what the IsType2 row of the flags test depends on.
  return 1.0 / (2.0 * std::sinh(std::log(2.0) / 2.0 * octaves * w0 / std::sin(w0)));
}

class CAudioFilterRBJGenTest : public FilterGenFixture {
 protected:
  const CAudioFilterRBJGen& rbj(int type, const char* flag = nullptr, const char* flag2 = nullptr) {
    CDataNode flt = holder();
    CDataNode& node = flt.addChild(CDataNode(CAudioFilterRBJGen::kTag, "gen"));
    node.attr(CAudioFilterGen::kAttrType, std::to_string(type));
    // Null flag names are skipped; each named flag is set to "true".
    for (const char* name : {flag, flag2}) {
      if (name) node.attr(name, "true");
    }
    return loadAndFind<CAudioFilterRBJGen>(flt, "flt.gen");
  }
};

// |H| at DC, at the frequency and at Nyquist, from the cookbook's closed
// forms, with bandwidth in octaves.
TEST_F(CAudioFilterRBJGenTest, EachTypeMeetsItsClosedFormAtDcFrequencyAndNyquist) {
  const double q = cookbookQ(kOctaves);
  constexpr double kRadius = 0.9;  // type 9 reads bw as its pole radius
  struct CCase {
    int type;
    double dc, atFreq, nyquist;
  };
  // Low- and high-pass peak at Q at the frequency. The band-pass with constant peak gives 1 there
  // and the gain-Q band-pass gives Q. The notch gives 0, the all-passes give 1 everywhere, and the
  // shelves give sqrt(gain), halfway in decibels.
  const CCase cases[] = {
      {CAudioFilterRBJGen::kLowPass, 1.0, q, 0.0},
      {CAudioFilterRBJGen::kHighPass, 0.0, q, 1.0},
      {CAudioFilterRBJGen::kBandPass, 0.0, 1.0, 0.0},
      {CAudioFilterRBJGen::kBandPassGainQ, 0.0, q, 0.0},
      {CAudioFilterRBJGen::kNotch, 1.0, 0.0, 1.0},
      {CAudioFilterRBJGen::kAllPass, 1.0, 1.0, 1.0},
      {CAudioFilterRBJGen::kPeaking, 1.0, kGain, 1.0},
      {CAudioFilterRBJGen::kLowShelf, kGain, std::sqrt(kGain), 1.0},
      {CAudioFilterRBJGen::kHighShelf, 1.0, std::sqrt(kGain), kGain},
      {CAudioFilterRBJGen::kAllPassRadius, 1.0, 1.0, 1.0},
      {CAudioFilterRBJGen::kResonance, 1.0, 2.0 * q, 1.0},
  };
  for (const CCase& row : cases) {
    SCOPED_TRACE("type " + std::to_string(row.type));
    root = std::make_unique<CObject>();
    // Only the radius all-pass reads bw as a pole radius; every other type reads it as octaves.
    const double bw = row.type == CAudioFilterRBJGen::kAllPassRadius ? kRadius : kOctaves;
    const CAudioFilterSectionList sections = generate(rbj(row.type), kFreq, kGain, bw);
    ASSERT_EQ(sections.size(), 1);
    EXPECT_NEAR(std::abs(responseOf(sections, 0.0, kSampleRate)), row.dc, kTolerance);
    EXPECT_NEAR(std::abs(responseOf(sections, kFreq, kSampleRate)), row.atFreq, kTolerance);
    EXPECT_NEAR(std::abs(responseOf(sections, kNyquist, kSampleRate)), row.nyquist, kTolerance);
  }
}

// The flags change where the Q comes from, which shows in the gain at the
// frequency of the low-pass, high-pass, band-pass with peak gain Q and type 10.
TEST_F(CAudioFilterRBJGenTest, FlagsChooseWhereTheQComesFrom) {
  constexpr double kQ = 0.8;
  // Without the w0 / sin(w0) correction the octaves map to Q as in the analog domain.
  const double analogQ = 1.0 / (2.0 * std::sinh(std::log(2.0) / 2.0 * kOctaves));
  struct CCase {
    int type;
    const char* flag;
    const char* flag2;
    double bw, atFreq;
  };
  const CCase cases[] = {
      {CAudioFilterRBJGen::kLowPass, CAudioFilterRBJGen::kAttrIsQ, nullptr, kQ, kQ},
      {CAudioFilterRBJGen::kHighPass, CAudioFilterRBJGen::kAttrIsQ, nullptr, kQ, kQ},
      {CAudioFilterRBJGen::kBandPassGainQ, CAudioFilterRBJGen::kAttrIsQ, nullptr, kQ, kQ},
      {CAudioFilterRBJGen::kResonance, CAudioFilterRBJGen::kAttrIsQ, nullptr, kQ, 2.0 * kQ},
      {CAudioFilterRBJGen::kLowPass, CAudioFilterRBJGen::kAttrIsType2, nullptr, kOctaves, analogQ},
      {CAudioFilterRBJGen::kLowPass, CAudioFilterRBJGen::kAttrIsGainQ, nullptr, kOctaves, kGain},
      // The gain wins over the bandwidth read as Q.
      {CAudioFilterRBJGen::kHighPass, CAudioFilterRBJGen::kAttrIsGainQ,
       CAudioFilterRBJGen::kAttrIsQ, kQ, kGain},
  };
  for (const CCase& row : cases) {
    // Every row sets flag, so concatenating it here is never done with null.
    SCOPED_TRACE("type " + std::to_string(row.type) + " " + row.flag);
    root = std::make_unique<CObject>();
    const CAudioFilterSectionList sections =
        generate(rbj(row.type, row.flag, row.flag2), kFreq, kGain, row.bw);
    EXPECT_NEAR(std::abs(responseOf(sections, kFreq, kSampleRate)), row.atFreq, kTolerance);
  }
}

TEST_F(CAudioFilterRBJGenTest, InvertedTurnsThePolarityOfLowAndHighPassOnly) {
  const auto passband = [&](int type, double freq) {
    root = std::make_unique<CObject>();
    const CAudioFilterSectionList sections =
        generate(rbj(type, CAudioFilterRBJGen::kAttrIsInverted), kFreq, kGain, kOctaves);
    // The real part is used instead of the magnitude, so that a sign flip shows up as -1.
    return responseOf(sections, freq, kSampleRate).real();
  };
  EXPECT_NEAR(passband(CAudioFilterRBJGen::kLowPass, 0.0), -1.0, kTolerance);
  EXPECT_NEAR(passband(CAudioFilterRBJGen::kHighPass, kNyquist), -1.0, kTolerance);
  // Peaking and low-shelf ignore the inverted flag and keep +1 in their passband.
  EXPECT_NEAR(passband(CAudioFilterRBJGen::kPeaking, 0.0), 1.0, kTolerance);
  EXPECT_NEAR(passband(CAudioFilterRBJGen::kLowShelf, kNyquist), 1.0, kTolerance);
}

// At 0 dB A is 1 and the shelves' numerator equals their denominator.
TEST_F(CAudioFilterRBJGenTest, ShelvesAtUnityGainAreExactlyFlat) {
  for (const int type : {CAudioFilterRBJGen::kLowShelf, CAudioFilterRBJGen::kHighShelf}) {
    root = std::make_unique<CObject>();
    // Any frequency and bandwidth will do. The comparisons are exact equality, not within a
    // tolerance.
    const CAudioFilterSection section = generate(rbj(type), 143.0, 1.0, 3.1)[0];
    EXPECT_EQ(section.b0, section.a0);
    EXPECT_EQ(section.b1, section.a1);
    EXPECT_EQ(section.b2, section.a2);
  }
}

TEST_F(CAudioFilterRBJGenTest, RefusesATypeOutsideItsRange) {
  // "11" is one past the last type in the table above, "-1" is negative and "shelf" is not a
  // number. The message repeats the raw string.
  for (const char* type : {"11", "-1", "shelf"}) {
    root = std::make_unique<CObject>();
    CDataNode flt = holder();
    flt.addChild(CDataNode(CAudioFilterRBJGen::kTag, "gen")).attr(CAudioFilterGen::kAttrType, type);
    EXPECT_EQ(loadError(flt), std::string("@qlnstr_CAudioFilterRBJGen_init_InvalidType Invalid "
                                          "filter type '") +
                                  type + "' specified.");
  }
}

}  // namespace
}  // namespace qln::test

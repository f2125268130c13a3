/*
 * Tests the first-order generator's three types against closed-form magnitudes at DC, at the set
 * frequency and at Nyquist. It also checks that a frequency above Nyquist yields no section and
 * that type 3 is refused at load.
 */
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"

#include <cmath>
#include <numbers>
#include <string>

#include "FilterGenFixture.h"
#include "support/FilterResponse.h"

namespace qln::test {
namespace {

using test::FilterGenFixture;
using test::magnitudeOf;

constexpr double kTolerance = 1e-12;
constexpr double kNyquist = FilterGenFixture::kSampleRate / 2.0;

class CAudioFilterLPHP1GenTest : public FilterGenFixture {
 protected:
  // Resets the root first, so that several generators can be loaded within one test.
  const CAudioFilterLPHP1Gen& lphp1(const char* type) {
    root = std::make_unique<CObject>();
    CDataNode flt = holder();
    flt.addChild(CDataNode(CAudioFilterLPHP1Gen::kTag, "gen"))
        .attr(CAudioFilterGen::kAttrType, type);
    return loadAndFind<CAudioFilterLPHP1Gen>(flt, "flt.gen");
  }

  // The pole at `freq`: the root inside the unit circle of
  // a^2 - 2 (2 - cos w) a + 1 = 0.
  static double pole(double freq) {
    // With k = 2 - cos w, the root below 1 is k - sqrt(k^2 - 1). At Nyquist cos w = -1, so k = 3
    // and a = 3 - sqrt(8) ≈ 0.1716. As the frequency tends to 0, k tends to 1 and a tends to 1.
    const double k = 2.0 - std::cos(2.0 * std::numbers::pi * freq / kSampleRate);
    return k - std::sqrt(k * k - 1.0);
  }
};

TEST_F(CAudioFilterLPHP1GenTest, EachTypeMeetsItsClosedForm) {
  for (const double freq : {7.0, 1000.0, 15000.0}) {
    SCOPED_TRACE("at " + std::to_string(freq) + " Hz");
    const double a = pole(freq);
    const CAudioFilterSectionList lowPass = generate(lphp1("0"), freq, 1.0, 1.0);
    ASSERT_EQ(lowPass.size(), 1);
    EXPECT_NEAR(magnitudeOf(lowPass, 0.0, kSampleRate), 1.0, kTolerance);
    // The low-pass is exactly half power, sqrt(0.5), at its frequency.
    EXPECT_NEAR(magnitudeOf(lowPass, freq, kSampleRate), std::sqrt(0.5), kTolerance);
    EXPECT_NEAR(magnitudeOf(lowPass, kNyquist, kSampleRate), (1.0 - a) / (1.0 + a), kTolerance);

    // |H|^2 = a / 2 at the frequency: a little more than 3 dB down.
    const CAudioFilterSectionList highPass = generate(lphp1("1"), freq, 1.0, 1.0);
    ASSERT_EQ(highPass.size(), 1);
    EXPECT_NEAR(magnitudeOf(highPass, 0.0, kSampleRate), 0.0, kTolerance);
    EXPECT_NEAR(magnitudeOf(highPass, freq, kSampleRate), std::sqrt(a / 2.0), kTolerance);
    EXPECT_NEAR(magnitudeOf(highPass, kNyquist, kSampleRate), 2.0 * a / (1.0 + a), kTolerance);

    const CAudioFilterSectionList withGain = generate(lphp1("2"), freq, 1.0, 1.0);
    ASSERT_EQ(withGain.size(), 1);
    EXPECT_NEAR(magnitudeOf(withGain, 0.0, kSampleRate), 0.0, kTolerance);
    EXPECT_NEAR(magnitudeOf(withGain, freq, kSampleRate), 0.7079457843841379, kTolerance);
  }
}

// Exactly Nyquist still yields one section, while the next representable double above it yields
// none.
TEST_F(CAudioFilterLPHP1GenTest, AFrequencyAboveHalfTheRateMakesNoSection) {
  for (const char* type : {"0", "1", "2"}) {
    SCOPED_TRACE(std::string("type ") + type);
    EXPECT_EQ(generate(lphp1(type), kNyquist, 1.0, 1.0).size(), 1);
    // nextafter toward kSampleRate gives the smallest double greater than kNyquist.
    EXPECT_TRUE(generate(lphp1(type), std::nextafter(kNyquist, kSampleRate), 1.0, 1.0).empty());
  }
}

TEST_F(CAudioFilterLPHP1GenTest, RefusesATypeOutsideItsRange) {
  root = std::make_unique<CObject>();
  CDataNode flt = holder();
  flt.addChild(CDataNode(CAudioFilterLPHP1Gen::kTag, "gen")).attr(CAudioFilterGen::kAttrType, "3");
  EXPECT_EQ(loadError(flt),
            "@qlnstr_CAudioFilterLPHP1Gen_init_InvalidType Invalid filter type '3' specified.");
}

}  // namespace
}  // namespace qln::test

#include "Audio/Filters/CAudioFilterMagnusGen.h"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>

#include "FilterGenFixture.h"
#include "support/FilterResponse.h"

namespace qln::test {
namespace {

using test::FilterGenFixture;
using test::magnitudeOf;
using CComplex = std::complex<double>;

constexpr double kOctaves = 1.0;
constexpr double kNyquist = FilterGenFixture::kSampleRate / 2.0;
constexpr double kTolerance = 1e-9;
// Marks a point the design does not match.
constexpr double kUnmatched = std::numeric_limits<double>::quiet_NaN();

// The analog prototypes of the RBJ cookbook at s = jx, x being the frequency
// relative to the filter's, with Q from the bandwidth in octaves.
struct CAnalog {
  double q = 1.0 / (2.0 * std::sinh(std::log(2.0) / 2.0 * kOctaves));

  CComplex resonance(double x) const { return CComplex(1.0 - x * x, x / q); }

  double lowPass(double x) const { return 1.0 / std::abs(resonance(x)); }
  double highPass(double x) const { return x * x / std::abs(resonance(x)); }
  double bandPass(double x) const { return x / q / std::abs(resonance(x)); }
  double peaking(double x, double gain) const {
    const double a = std::sqrt(gain);
    return std::abs(CComplex(1.0 - x * x, x * a / q) / CComplex(1.0 - x * x, x / (a * q)));
  }
  double lowShelf(double x, double gain) const {
    const double a = std::sqrt(gain);
    const double slope = x * std::sqrt(a) / q;
    return a * std::abs(CComplex(a - x * x, slope) / CComplex(1.0 - a * x * x, slope));
  }
  double highShelf(double x, double gain) const {
    const double a = std::sqrt(gain);
    const double slope = x * std::sqrt(a) / q;
    return a * std::abs(CComplex(1.0 - a * x * x, slope) / CComplex(a - x * x, slope));
  }
};

class CAudioFilterMagnusGenTest : public FilterGenFixture {
 protected:
  const CAudioFilterMagnusGen& magnus(int type) {
    root = std::make_unique<CObject>();
    CDataNode flt = holder();
    flt.addChild(CDataNode(CAudioFilterMagnusGen::kTag, "gen"))
        .attr(CAudioFilterGen::kAttrType, std::to_string(type));
    return loadAndFind<CAudioFilterMagnusGen>(flt, "flt.gen");
  }
};

// The magnitude equals the analog prototype's at DC, at the frequency and at
// Nyquist, also for a frequency near Nyquist, where a bilinear design would
// be squeezed, and for cuts.
TEST_F(CAudioFilterMagnusGenTest, EachTypeMatchesItsAnalogPrototype) {
  const CAnalog analog;
  // Deep cuts near Nyquist are where a cut matched directly, rather than as
  // the inverse of a boost, would have no real numerator.
  for (const double freq : {1000.0, 16000.0}) {
    const double top = kNyquist / freq;
    for (const double gain : {16.0, 1.0 / 16.0}) {
      struct CCase {
        int type;
        double dc, atFreq, nyquist;
      };
      const CCase cases[] = {
          {CAudioFilterMagnusGen::kLowPass, 1.0, analog.q, analog.lowPass(top)},
          {CAudioFilterMagnusGen::kPeaking, 1.0, gain, analog.peaking(top, gain)},
          {CAudioFilterMagnusGen::kHighPass, 0.0, analog.q, kUnmatched},
          {CAudioFilterMagnusGen::kBandPass, 0.0, 1.0, analog.bandPass(top)},
          {CAudioFilterMagnusGen::kLowShelf, gain, std::sqrt(gain), analog.lowShelf(top, gain)},
          {CAudioFilterMagnusGen::kHighShelf, 1.0, std::sqrt(gain), analog.highShelf(top, gain)},
      };
      for (const CCase& row : cases) {
        SCOPED_TRACE("type " + std::to_string(row.type) + " at " + std::to_string(freq) +
                     " Hz, gain " + std::to_string(gain));
        const CAudioFilterSectionList sections = generate(magnus(row.type), freq, gain, kOctaves);
        ASSERT_EQ(sections.size(), 1);
        EXPECT_NEAR(magnitudeOf(sections, 0.0, kSampleRate), row.dc, kTolerance);
        EXPECT_NEAR(magnitudeOf(sections, freq, kSampleRate), row.atFreq, kTolerance);
        if (!std::isnan(row.nyquist)) {
          EXPECT_NEAR(magnitudeOf(sections, kNyquist, kSampleRate), row.nyquist, kTolerance);
        }
        // Jury's conditions: both poles inside the unit circle.
        const CAudioFilterSection& section = sections[0];
        const double a1 = section.a1 / section.a0;
        const double a2 = section.a2 / section.a0;
        EXPECT_LT(std::fabs(a2), 1.0);
        EXPECT_LT(std::fabs(a1), 1.0 + a2);
      }
    }
  }
}

// The high-pass keeps the prototype's 12 dB per octave far below the frequency.
TEST_F(CAudioFilterMagnusGenTest, HighPassFallsAtTwelveDecibelsPerOctave) {
  const CAudioFilterSectionList sections =
      generate(magnus(CAudioFilterMagnusGen::kHighPass), 1000.0, 1.0, kOctaves);
  const double ratio =
      magnitudeOf(sections, 20.0, kSampleRate) / magnitudeOf(sections, 10.0, kSampleRate);
  EXPECT_NEAR(ratio, 4.0, 0.01);
}

TEST_F(CAudioFilterMagnusGenTest, ParametersOutsideTheDesignRangeMakeNoSection) {
  const CAudioFilterMagnusGen& peaking = magnus(CAudioFilterMagnusGen::kPeaking);
  EXPECT_TRUE(generate(peaking, kNyquist, 2.0, kOctaves).empty());
  EXPECT_TRUE(generate(peaking, 0.0, 2.0, kOctaves).empty());
  EXPECT_TRUE(generate(peaking, 1000.0, 2.0, 0.0).empty());
  EXPECT_TRUE(generate(peaking, 1000.0, 0.0, kOctaves).empty());
  // Just below Nyquist the design is still well defined.
  const CAudioFilterSectionList top =
      generate(peaking, std::nextafter(kNyquist, 0.0), 2.0, kOctaves);
  ASSERT_EQ(top.size(), 1);
  for (const double coefficient : {top[0].b0, top[0].b1, top[0].b2, top[0].a1, top[0].a2}) {
    EXPECT_TRUE(std::isfinite(coefficient));
  }
}

TEST_F(CAudioFilterMagnusGenTest, RefusesATypeOutsideItsRange) {
  root = std::make_unique<CObject>();
  CDataNode flt = holder();
  flt.addChild(CDataNode(CAudioFilterMagnusGen::kTag, "gen")).attr(CAudioFilterGen::kAttrType, "6");
  EXPECT_EQ(loadError(flt),
            "@qlnstr_CAudioFilterMagnusGen_init_InvalidType Invalid filter type '6' specified.");
}

}  // namespace
}  // namespace qln::test

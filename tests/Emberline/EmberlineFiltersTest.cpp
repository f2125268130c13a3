/*
 * Checks the IIR generator arrays that the started application holds under the shared fltarray
 * node. Each test generates sections and measures their magnitude response at 44100 Hz. The
 * fixture fetches an array by name and generates the sections for one filter index from a
 * frequency, a gain and a bandwidth. The two enums name the indexes the tests use in the std and
 * hp1 arrays. The tests check the equaliser shapes at DC, at their frequency and at Nyquist, that
 * an off entry yields no sections and leaves samples unchanged, and the slopes of the DC filter.
 */
#include <gtest/gtest.h>

#include "support/EmberlineAppFixture.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CDSPFilterIIR.h"
#include "Core/CObject.h"
#include "support/FilterResponse.h"

namespace qln::test {
namespace {

using test::decibelsOf;
using test::factorOf;
using test::magnitudeOf;

constexpr double kSampleRate = 44100.0;
constexpr double kNyquist = kSampleRate / 2.0;
// A NaN here marks a row whose Nyquist level is left unchecked.
constexpr double kUnchecked = std::numeric_limits<double>::quiet_NaN();

// The shared generator arrays as the started application holds them; the
// equaliser's default bands are a low shelf at 143 Hz and a high shelf at
// 2830 Hz, 3.1 octaves wide.
class EmberlineFiltersTest : public test::EmberlineAppFixture {
 protected:
  // These are the generator indexes passed to generate for the std array.
  enum CStdIndex : std::int32_t { kOff, kPeaking, kLowShelf, kHighShelf, kLowPass, kHighPass };
  enum CHp1Index : std::int32_t { kDcOff, kHp6dB, kHp12dB };

  const CAudioFilterGenArray& array(const std::string& name) {
    const auto* found = dynamic_cast<const CAudioFilterGenArray*>(
        CObject::sharedRoot()->findObject("shared::audio.fltarray." + name));
    // Throwing ends the test as a failure that names the missing array.
    if (!found) throw std::runtime_error("no filter array " + name);
    return *found;
  }

  static CAudioFilterSectionList sectionsOf(const CAudioFilterGenArray& generators,
                                            std::int32_t index, double freq, double gain,
                                            double bw) {
    CAudioFilterSectionList sections;
    // generate reports success with true, and the tuple holds frequency, gain and bandwidth in
    // that order.
    EXPECT_TRUE(generators.generate(index, {freq, gain, bw}, kSampleRate, sections));
    return sections;
  }
};

TEST_F(EmberlineFiltersTest, EqualiserTypesHaveTheirShapes) {
  ASSERT_FALSE(initError) << initError->message();
  const CAudioFilterGenArray& equaliser = array("std");
  // 6 dB as a linear factor, about 1.995.
  const double sixDb = factorOf(6.0);
  struct CCase {
    std::int32_t index;
    double freq, dcDb, atFreqDb, nyquistDb;
  };
  // Each shelf reaches half its 6 dB gain, that is 3 dB, at its corner frequency and the full 6 dB
  // at its flat end.
  const CCase cases[] = {
      // The matched peaking filter is not flat at Nyquist: its skirt
      // reaches there as the analog one's does.
      {kPeaking, 1000.0, 0.0, 6.0, kUnchecked},
      {kLowShelf, 143.0, 6.0, 3.0, 0.0},
      {kHighShelf, 2830.0, 0.0, 3.0, 6.0},
  };
  for (const CCase& row : cases) {
    SCOPED_TRACE("index " + std::to_string(row.index));
    const CAudioFilterSectionList sections = sectionsOf(equaliser, row.index, row.freq, sixDb, 3.1);
    // Each of these shapes is a single section.
    ASSERT_EQ(sections.size(), 1);
    EXPECT_NEAR(decibelsOf(magnitudeOf(sections, 0.0, kSampleRate)), row.dcDb, 1e-9);
    EXPECT_NEAR(decibelsOf(magnitudeOf(sections, row.freq, kSampleRate)), row.atFreqDb, 1e-9);
    if (!std::isnan(row.nyquistDb)) {
      EXPECT_NEAR(decibelsOf(magnitudeOf(sections, kNyquist, kSampleRate)), row.nyquistDb, 1e-9);
    }
  }
  // Low-pass must pass DC at unity and block Nyquist; high-pass, below, does the reverse.
  const CAudioFilterSectionList lowPass = sectionsOf(equaliser, kLowPass, 1000.0, 1.0, 1.0);
  EXPECT_NEAR(magnitudeOf(lowPass, 0.0, kSampleRate), 1.0, 1e-12);
  EXPECT_NEAR(magnitudeOf(lowPass, kNyquist, kSampleRate), 0.0, 1e-12);
  const CAudioFilterSectionList highPass = sectionsOf(equaliser, kHighPass, 1000.0, 1.0, 1.0);
  EXPECT_NEAR(magnitudeOf(highPass, 0.0, kSampleRate), 0.0, 1e-12);
  EXPECT_NEAR(magnitudeOf(highPass, kNyquist, kSampleRate), 1.0, 1e-12);
}

TEST_F(EmberlineFiltersTest, EqualiserOffLeavesTheSignalUnchanged) {
  ASSERT_FALSE(initError) << initError->message();
  CAudioFilterSectionList sections = sectionsOf(array("std"), kOff, 143.0, factorOf(6.0), 3.1);
  // Off gives an empty list, and a filter with no sections must copy its input bit for bit.
  EXPECT_TRUE(sections.empty());
  CDSPFilterIIR filter;
  filter.setSections(sections);
  std::vector<double> signal = {0.5, -1.0, 0.25, 1e-3, 0.0, 0.75};
  const std::vector<double> input = signal;
  // The filter runs in place, with the same buffer serving as input and output.
  filter.process(signal.data(), signal.data(), static_cast<std::int32_t>(signal.size()));
  EXPECT_EQ(signal, input);
}

// Two first-order sections, each tuned to 7 x 0.6435815012 Hz, are together
// 3 dB down at 7 Hz and fall at 12 dB per octave below it.
TEST_F(EmberlineFiltersTest, DcFilterOrdersHaveTheirSlopes) {
  ASSERT_FALSE(initError) << initError->message();
  const CAudioFilterGenArray& hp1 = array("hp1");
  // The off index of the DC filter yields no sections.
  EXPECT_TRUE(sectionsOf(hp1, kDcOff, 7.0, 1.0, 1.0).empty());

  const CAudioFilterSectionList sixDb = sectionsOf(hp1, kHp6dB, 7.0, 1.0, 1.0);
  ASSERT_EQ(sixDb.size(), 1);
  EXPECT_NEAR(decibelsOf(magnitudeOf(sixDb, 7.0, kSampleRate)), -3.01, 0.01);
  // Far below the corner, doubling the frequency from 0.1 to 0.2 Hz doubles the gain, which is 6
  // dB per octave.
  EXPECT_NEAR(magnitudeOf(sixDb, 0.2, kSampleRate) / magnitudeOf(sixDb, 0.1, kSampleRate), 2.0,
              0.01);

  const CAudioFilterSectionList twelveDb = sectionsOf(hp1, kHp12dB, 7.0, 1.0, 1.0);
  // The 12 dB order uses two sections, and together they are still -3.01 dB at 7 Hz.
  ASSERT_EQ(twelveDb.size(), 2);
  EXPECT_NEAR(decibelsOf(magnitudeOf(twelveDb, 7.0, kSampleRate)), -3.01, 0.01);
  // The same doubling now gives four times the gain, which is 12 dB per octave.
  EXPECT_NEAR(magnitudeOf(twelveDb, 0.2, kSampleRate) / magnitudeOf(twelveDb, 0.1, kSampleRate),
              4.0, 0.01);
}

}  // namespace
}  // namespace qln::test

/*
 * Checks AAX_CParameter built from a linear taper over -24..24 and a one-decimal dB display.
 * Values go from normalised to real through the taper and from real to text through the display,
 * and typed text comes back through both. A binary-taper parameter checks that a default outside
 * the taper is constrained. A table checks that AAX_CString cuts text by whole characters.
 */
#include <gtest/gtest.h>

#include "PluginInterface/AAX_CParameter.h"
#include "PluginInterface/TestPlugin.h"

namespace qln::test {
namespace {

class AAX_CParameterTest : public ::testing::Test {
 protected:
  // -24..24 dB shown as "12.0 dB".
  AAX_CParameter<float> gain{"EQLo", "EQ Low", 0.0f, AAX_CLinearTaperDelegate<float>(-24.0f, 24.0f),
                             CNumberDisplay(1, "dB")};

  // Returns the display text for a normalised value and fails the test if formatting is refused;
  // maxCharacters 4 cuts the unit away, as the last case of the first test shows.
  std::string text(double normalized, std::int32_t maxCharacters = 0) const {
    AAX_CString out;
    EXPECT_TRUE(gain.normalizedToString(normalized, maxCharacters, out));
    return std::string(out.view());
  }
};

TEST_F(AAX_CParameterTest, ShowsNormalisedValuesThroughTaperAndDisplay) {
  EXPECT_STREQ(gain.identifier(), "EQLo");
  EXPECT_STREQ(gain.name(), "EQ Low");
  // The default of 0 dB sits halfway through -24..24, so 0.5.
  EXPECT_EQ(gain.defaultNormalizedValue(), 0.5);
  EXPECT_EQ(text(0.0), "-24.0 dB");
  // 0.75 of the 48 dB span is 36 above -24, giving 12.0.
  EXPECT_EQ(text(0.75), "12.0 dB");
  EXPECT_EQ(text(1.0), "24.0 dB");
  // Above-range 1.5 is clamped to the top before display.
  EXPECT_EQ(text(1.5), "24.0 dB");
  EXPECT_EQ(text(0.75, 4), "12.0");
}

TEST_F(AAX_CParameterTest, TextRoundTripsEveryWholeDecibel) {
  // Steps of 1/48 hit every whole decibel from -24 to 24, and each text must parse back to exactly
  // the same normalised value.
  for (int step = 0; step <= 48; ++step) {
    const double normalized = step / 48.0;
    SCOPED_TRACE(step);
    double back = -1.0;
    ASSERT_TRUE(gain.stringToNormalized(text(normalized).c_str(), back));
    EXPECT_DOUBLE_EQ(back, normalized);
  }
}

TEST_F(AAX_CParameterTest, TypedTextIsClampedOrRefused) {
  double normalized = -1.0;
  ASSERT_TRUE(gain.stringToNormalized("-3", normalized));
  // A bare number without a unit is accepted: -3 lies 21 dB above -24, so 21/48.
  EXPECT_DOUBLE_EQ(normalized, 21.0 / 48.0);
  ASSERT_TRUE(gain.stringToNormalized("40 dB", normalized));
  EXPECT_EQ(normalized, 1.0);
  for (const char* bad : {"", "loud", "3 dBx", "3 Hz"}) {
    SCOPED_TRACE(bad);
    // Reset before each bad string so the check shows that a refusal leaves the output untouched.
    normalized = 0.125;
    EXPECT_FALSE(gain.stringToNormalized(bad, normalized));
    EXPECT_EQ(normalized, 0.125);
  }
  EXPECT_FALSE(gain.stringToNormalized(nullptr, normalized));
}

TEST_F(AAX_CParameterTest, ValuesAreKeptReal) {
  gain.setNormalizedValue(0.25);
  EXPECT_EQ(gain.value(), -12.0f);
  EXPECT_EQ(gain.normalizedValue(), 0.25);
  gain.setNormalizedValue(-3.0);
  EXPECT_EQ(gain.value(), -24.0f);
  // setValue clamps the real value too, and the normalised value follows at 1.0.
  gain.setValue(30.0f);
  EXPECT_EQ(gain.value(), 24.0f);
  EXPECT_EQ(gain.normalizedValue(), 1.0);
  EXPECT_EQ(gain.defaultValue(), 0.0f);
}

TEST(AAX_CParameterDefaultTest, DefaultOutsideTheTaperIsConstrained) {
  const AAX_CParameter<float> bypass(kMasterBypassId, "Master Bypass", 0.8f,
                                     AAX_CBinaryTaperDelegate<float>(), COnOffDisplay());
  // 0.8 is constrained by the binary taper to 1.0, and the parameter starts at that default.
  EXPECT_EQ(bypass.defaultValue(), 1.0f);
  EXPECT_EQ(bypass.normalizedValue(), 1.0);
  double normalized = 0.5;
  ASSERT_TRUE(bypass.stringToNormalized("Off", normalized));
  EXPECT_EQ(normalized, 0.0);
}

// Limits count characters, not bytes: a multi-byte sequence counts as one and is never split, and
// 0 or a negative limit leaves the text whole.
TEST(AAX_CStringTest, CutsWholeCharacters) {
  struct {
    const char* text;
    std::int32_t max;
    const char* cut;
  } const kCases[] = {
      {"abc", 0, "abc"},
      {"abc", 5, "abc"},
      {"abc", 2, "ab"},
      {"\xC3\xA4"
       "b",
       1, "\xC3\xA4"},
      {"\xE2\x88\x92"
       "3 dB",
       2,
       "\xE2\x88\x92"
       "3"},
      {"abc", -1, "abc"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AAX_CString::cutToCharacters(c.text, c.max), c.cut);
  }
}

}  // namespace
}  // namespace qln::test

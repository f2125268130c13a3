/*
 * Checks CNumberText's static helpers. parse reads an optional sign, digits with at most one point
 * or comma, and an optional exponent, and refuses anything else. parseWhole takes only a sign and
 * digits, and round sends halves away from zero. formatFixed replaces the string's contents, while
 * appendFixed adds to them.
 */
#include "Audio/Converters/CNumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace qln::test {
namespace {

TEST(CNumberTextTest, ParseReadsTheNumberGrammarAndRefusesEverythingElse) {
  struct CCase {
    const char* text;
    std::optional<double> value;
  };
  // Only the whole string counts, so surrounding spaces and unit suffixes fail. The mantissa needs
  // a digit and so does the exponent, only one sign is allowed, and leading zeros are fine.
  // "1e999" fails because it overflows a double.
  const CCase cases[] = {
      {"12", 12.0},
      {"-6", -6.0},
      {"+3", 3.0},
      {"0.25", 0.25},
      {"0,25", 0.25},
      {"-1,5", -1.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"2.5E-2", 0.025},
      {"+1,5e+1", 15.0},
      {"007", 7.0},
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1,2,3", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"12dB", std::nullopt},
      {"1X", std::nullopt},
      {"0x10", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e999", std::nullopt},
  };
  for (const CCase& row : cases) {
    // The text is streamed so a failing row names its input.
    EXPECT_EQ(CNumberText::parse(row.text), row.value) << "\"" << row.text << "\"";
  }
}

TEST(CNumberTextTest, ParseWholeTakesOnlySignAndDigits) {
  // Results are doubles even though only whole numbers are accepted; a point, comma, exponent or
  // space fails.
  EXPECT_EQ(CNumberText::parseWhole("42"), 42.0);
  EXPECT_EQ(CNumberText::parseWhole("-3"), -3.0);
  EXPECT_EQ(CNumberText::parseWhole("+3"), 3.0);
  for (const char* text : {"", "-", "2.0", "2,", "1e2", "4x", " 4"}) {
    EXPECT_EQ(CNumberText::parseWhole(text), std::nullopt) << "\"" << text << "\"";
  }
}

TEST(CNumberTextTest, RoundGoesHalfAwayFromZero) {
  const struct {
    double x;
    double rounded;
  } cases[] = {{0.5, 1.0},  {1.5, 2.0},   {2.5, 3.0},  {-0.5, -1.0},  {-2.5, -3.0},
               {0.49, 0.0}, {-0.49, 0.0}, {2.51, 3.0}, {-2.51, -3.0}, {0.0, 0.0}};
  // Halves go away from zero, so 2.5 gives 3 rather than the 2 that rounding to even would give.
  for (const auto& row : cases) EXPECT_EQ(CNumberText::round(row.x), row.rounded) << row.x;
}

// The value is scaled by 10^decimals, rounded and then given its point. For example, 0.125 with
// two decimals becomes 12.5, rounds to 13 and is printed as "0.13". 2^60 × 100 is about 1.15e20,
// past the largest 64-bit integer, yet it prints exactly. Infinities and NaN print as words.
TEST(CNumberTextTest, FormatFixedInsertsThePointIntoTheRoundedInteger) {
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    double x;
    int decimals;
    const char* text;
  } cases[] = {
      {0.05, 2, "0.05"},
      {0.0, 2, "0.00"},
      {-0.05, 2, "-0.05"},
      {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"},
      {-0.004, 2, "0.00"},  // rounds to zero, so no sign
      {12.0, 1, "12.0"},
      {-6.02, 1, "-6.0"},
      {1234.5678, 0, "1235"},
      {-2.5, 0, "-3"},
      {0.0, 0, "0"},
      {1.0 / 3.0, 10, "0.3333333333"},
      {123456789.0, 3, "123456789.000"},
      {std::ldexp(1.0, 60), 2, "1152921504606846976.00"},  // beyond 64-bit integers
      {-infinity, 1, "-inf"},
      {infinity, 0, "inf"},
      {std::nan(""), 2, "nan"},
  };
  for (const auto& row : cases) {
    // The "stale" text proves that formatFixed replaces the string rather than appending to it.
    std::string text = "stale";
    CNumberText::formatFixed(text, row.x, row.decimals);
    EXPECT_EQ(text, row.text) << row.x << " with " << row.decimals << " decimals";
  }
}

TEST(CNumberTextTest, AppendFixedKeepsWhatIsThere) {
  std::string text = "x=";
  // Rounding 9.96 to one decimal carries into a new digit, giving "10.0" after the kept "x=".
  CNumberText::appendFixed(text, 9.96, 1);
  EXPECT_EQ(text, "x=10.0");
}

}  // namespace
}  // namespace qln::test

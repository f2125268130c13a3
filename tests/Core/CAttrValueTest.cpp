/*
 * Tests the typed forms computed from a text value: double, 32-bit int, bool and UTF-32 text, each
 * with a validity bit in validForms. A form that fails to parse returns zero, false or empty text
 * and leaves its bit clear.
 */
#include "Core/CAttrValue.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qln::test {
namespace {

struct NumberCase {
  const char* text;
  bool parses;
  double expected;
};

TEST(CAttrValueTest, ParsesDoublesInCNotationOnly) {
  const NumberCase cases[] = {
      {"0.5", true, 0.5},  {"-12", true, -12.0}, {"+3.25", true, 3.25}, {"1e-3", true, 1e-3},
      {"0,5", false, 0.0}, {"", false, 0.0},     {" 1", false, 0.0},    {"1 ", false, 0.0},
      {"+-1", false, 0.0}, {"abc", false, 0.0},  {"12dB", false, 0.0},
  };
  for (const NumberCase& c : cases) {
    const CAttrValue value(c.text);
    // Anything beyond a plain C-notation number fails: a comma, surrounding spaces, a doubled sign
    // or a unit suffix. The value then reads 0.0.
    EXPECT_EQ(value.asDouble(), c.expected) << "'" << c.text << "'";
    EXPECT_EQ((value.validForms() & CAttrValue::kDoubleValid) != 0, c.parses) << c.text;
  }
}

struct IntCase {
  const char* text;
  bool parses;
  std::int32_t expected;
};

TEST(CAttrValueTest, ParsesInt32WithinRange) {
  const IntCase cases[] = {
      {"42", true, 42},
      {"+7", true, 7},
      {"-2147483648", true, INT32_MIN},
      {"2147483647", true, INT32_MAX},
      {"2147483648", false, 0},
      {"1.5", false, 0},
      {"0x10", false, 0},
      {"", false, 0},
  };
  for (const IntCase& c : cases) {
    const CAttrValue value(c.text);
    // 2147483648 is INT32_MAX + 1, so the range check rejects it. Hex and fractions are refused
    // rather than converted.
    EXPECT_EQ(value.asInt(), c.expected) << "'" << c.text << "'";
    EXPECT_EQ((value.validForms() & CAttrValue::kIntValid) != 0, c.parses) << c.text;
  }
}

TEST(CAttrValueTest, BooleansAreTheWordsTrueAndFalse) {
  EXPECT_TRUE(CAttrValue("true").asBool());
  const CAttrValue no("false");
  EXPECT_FALSE(no.asBool());
  EXPECT_EQ(no.validForms(), CAttrValue::kBoolValid);
  // Only the exact lowercase words count. "1", "TRUE", "yes" and "" read false with no valid form
  // at all, which sets them apart from a real "false".
  for (const char* other : {"1", "TRUE", "yes", ""}) {
    const CAttrValue value(other);
    EXPECT_FALSE(value.asBool()) << other;
    EXPECT_EQ(value.validForms(), 0) << other;
  }
}

TEST(CAttrValueTest, TextFormDecodesUtf8AndRefusesMalformedBytes) {
  // The four characters take 1, 2, 3 and 4 bytes of UTF-8 in turn.
  EXPECT_EQ(CAttrValue("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8").asText(),
            (std::u32string{U'A', U'\u00E9', U'\u20AC', U'\U0001F3B8'}));
  const char* malformed[] = {
      "\xC3",              // truncated sequence
      "\xC0\xAF",          // overlong '/'
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\x80",              // stray continuation byte
  };
  for (const char* text : malformed) {
    const CAttrValue value(text);
    // Any malformed sequence empties the whole result rather than skipping the bad bytes.
    EXPECT_TRUE(value.asText().empty());
    EXPECT_EQ(value.validForms() & CAttrValue::kTextValid, 0);
  }
}

TEST(CAttrValueTest, EachFormIsCachedIndependently) {
  const CAttrValue value("3");
  EXPECT_EQ(value.asInt(), 3);
  // After asInt only the int bit is set. asDouble later adds its bit, while asBool on "3" fails
  // and adds nothing.
  EXPECT_EQ(value.validForms(), CAttrValue::kIntValid);
  EXPECT_EQ(value.asDouble(), 3.0);
  EXPECT_FALSE(value.asBool());
  EXPECT_EQ(value.validForms(), CAttrValue::kIntValid | CAttrValue::kDoubleValid);
}

}  // namespace
}  // namespace qln::test

/*
 * Reads and writes decimal numbers without the C locale. parse checks the whole text against a
 * fixed grammar, strips a leading plus, swaps a comma for a point and passes the result to
 * from_chars. Formatting rounds x times a power of ten to an integer, prints it with to_chars into
 * a stack buffer and inserts the point itself. Only a comma separator makes a heap copy.
 */
#include "Audio/Converters/CNumberText.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace qln {

namespace {

constexpr char kMinus = '-';
constexpr char kPlus = '+';
constexpr char kPoint = '.';
constexpr char kComma = ',';
constexpr char kZero = '0';
constexpr std::string_view kNotANumber = "nan";
constexpr std::string_view kInfinity = "inf";

// Exact powers of ten, indexed by decimal places. The static_assert keeps every allowed decimals
// count inside the table.
constexpr std::array<double, 20> kPowersOfTen = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
    1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19,
};
static_assert(CNumberText::kMaxDecimals < static_cast<int>(kPowersOfTen.size()));

// The integer digits of the largest finite double, and a little room.
constexpr std::size_t kDigitCapacity = 320;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isSign(char c) {
  return c == kMinus || c == kPlus;
}

std::size_t skipDigits(std::string_view text, std::size_t pos) {
  while (pos < text.size() && isDigit(text[pos])) ++pos;
  return pos;
}

std::size_t skipSign(std::string_view text, std::size_t pos) {
  return pos < text.size() && isSign(text[pos]) ? pos + 1 : pos;
}

// True when `text` is exactly a number of the accepted grammar.
bool isNumber(std::string_view text) {
  std::size_t pos = skipSign(text, 0);
  const std::size_t integerStart = pos;
  pos = skipDigits(text, pos);
  // Digits are counted across both parts, so "." or "-," alone fail, while ".5" and "5." pass.
  std::size_t digitCount = pos - integerStart;
  if (pos < text.size() && (text[pos] == kPoint || text[pos] == kComma)) {
    const std::size_t fractionStart = ++pos;
    pos = skipDigits(text, pos);
    digitCount += pos - fractionStart;
  }
  if (digitCount == 0) return false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    pos = skipSign(text, pos + 1);
    const std::size_t exponentStart = pos;
    pos = skipDigits(text, pos);
    // An exponent marker needs at least one digit, so "1e" and "1e+" are refused.
    if (pos == exponentStart) return false;
  }
  return pos == text.size();
}

std::optional<double> convert(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // Leftover characters or an out-of-range magnitude give no value, so "1e999" is refused.
  if (status != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> CNumberText::parse(std::string_view text) {
  if (!isNumber(text)) return std::nullopt;
  // from_chars knows neither a leading "+" nor the "," separator.
  if (text.front() == kPlus) text.remove_prefix(1);
  const std::size_t comma = text.find(kComma);
  if (comma == std::string_view::npos) return convert(text);
  // The grammar allows only one separator, so replacing that one comma with a point is enough.
  std::string pointed(text);
  pointed[comma] = kPoint;
  return convert(pointed);
}

std::optional<double> CNumberText::parseWhole(std::string_view text) {
  const std::size_t digitsStart = skipSign(text, 0);
  // This checks the integer-only shape and then reuses parse to convert. An empty or sign-only
  // text is refused.
  if (digitsStart == text.size() || skipDigits(text, digitsStart) != text.size()) {
    return std::nullopt;
  }
  return parse(text);
}

double CNumberText::round(double x) {
  // For example, 2.5 gives 3 and -2.5 gives -3, where floor(x + 0.5) alone would give -2.
  return x >= 0.0 ? std::floor(x + 0.5) : -std::floor(0.5 - x);
}

void CNumberText::formatFixed(std::string& out, double x, int decimals) {
  out.clear();
  appendFixed(out, x, decimals);
}

void CNumberText::appendFixed(std::string& out, double x, int decimals) {
  assert(decimals >= 0 && decimals <= kMaxDecimals);
  // When asserts are compiled out, out-of-range decimals are clamped instead.
  const auto places = static_cast<std::size_t>(decimals < 0 ? 0 : std::min(decimals, kMaxDecimals));
  if (std::isnan(x)) {
    out.append(kNotANumber);
    return;
  }
  const double scaled = round(x * kPowersOfTen[places]);
  // The sign comes from the rounded value, so -0.004 at two places prints "0.00", not "-0.00".
  if (scaled < 0.0) out.push_back(kMinus);
  if (std::isinf(scaled)) {
    out.append(kInfinity);
    return;
  }
  // An integral double printed with no fraction digits is printed exactly.
  std::array<char, kDigitCapacity> digits{};
  const auto [end, status] = std::to_chars(digits.data(), digits.data() + digits.size(),
                                           std::fabs(scaled), std::chars_format::fixed, 0);
  assert(status == std::errc());
  const auto length = static_cast<std::size_t>(end - digits.data());
  if (places == 0) {
    out.append(digits.data(), length);
    return;
  }
  // For example, 3.14159 at 2 places gives 314, whose digits split as "3" "." "14".
  if (length > places) {
    out.append(digits.data(), length - places);
    out.push_back(kPoint);
    out.append(digits.data() + (length - places), places);
    return;
  }
  // Short digit strings are padded on the left: 0.05 at 3 places gives 50, printed as "0.050".
  out.push_back(kZero);
  out.push_back(kPoint);
  out.append(places - length, kZero);
  out.append(digits.data(), length);
}

}  // namespace qln

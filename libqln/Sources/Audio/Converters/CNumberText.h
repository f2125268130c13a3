#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qln {

// Number reading and writing shared by the value converters. Independent of
// the C locale, allocation-free for the texts readouts show, and stateless,
// so [any thread] may call it.
class CNumberText {
 public:
  // `decimals` attributes are limited to 0..kMaxDecimals.
  static constexpr int kMaxDecimals = 10;

  // Reads an optional "+" or "-", decimal digits with an optional "." or ","
  // separator and fraction digits (at least one digit in all), then an
  // optional exponent ("e" or "E", an optional sign, at least one digit).
  // Anything else, before or after, refuses the whole text: typed input is
  // either a number or falls back, so "12dB" or "1X" never read as 12 or 1.
  // Magnitudes a double cannot hold refuse too.
  static std::optional<double> parse(std::string_view text);
  // An optional "+" or "-" and decimal digits, nothing else.
  static std::optional<double> parseWhole(std::string_view text);

  // Half away from zero: floor(x + 0.5) for x >= 0, -floor(0.5 - x) below.
  static double round(double x);

  // Replaces `out` by x rounded to `decimals` (0..kMaxDecimals) places:
  // N = round(x * 10^decimals) printed with the point `decimals` digits from
  // the right, at least one digit before it, "-" for negative N and no point
  // when `decimals` is 0. Infinities and NaN print as "inf", "-inf", "nan".
  static void formatFixed(std::string& out, double x, int decimals);
  // As formatFixed, appending to `out`.
  static void appendFixed(std::string& out, double x, int decimals);
};

}  // namespace qln

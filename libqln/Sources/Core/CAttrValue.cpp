#include "Core/CAttrValue.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace qln {

namespace {

// from_chars refuses a leading '+', which hand-written values use.
std::string_view withoutPlus(std::string_view text) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

template <class T>
std::optional<T> parseNumber(std::string_view text) {
  text = withoutPlus(text);
  T number{};
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, number);
  if (status != std::errc() || stop != end || text.empty()) return std::nullopt;
  return number;
}

constexpr char32_t kLargestCodePoint = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;

struct CUtf8Lead {
  unsigned continuationBytes;
  char32_t payload;
  char32_t smallestCodePoint;  // anything below is an overlong form
};

std::optional<CUtf8Lead> decodeLead(unsigned char byte) {
  if (byte < 0x80) return CUtf8Lead{0, byte, 0};
  if ((byte & 0xE0) == 0xC0) return CUtf8Lead{1, byte & 0x1Fu, 0x80};
  if ((byte & 0xF0) == 0xE0) return CUtf8Lead{2, byte & 0x0Fu, 0x800};
  if ((byte & 0xF8) == 0xF0) return CUtf8Lead{3, byte & 0x07u, 0x10000};
  return std::nullopt;
}

std::optional<std::u32string> decodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<CUtf8Lead> lead = decodeLead(static_cast<unsigned char>(text[i++]));
    if (!lead || text.size() - i < lead->continuationBytes) return std::nullopt;
    char32_t codePoint = lead->payload;
    for (unsigned k = 0; k < lead->continuationBytes; ++k) {
      const auto byte = static_cast<unsigned char>(text[i++]);
      if ((byte & 0xC0) != 0x80) return std::nullopt;
      codePoint = (codePoint << 6) | (byte & 0x3Fu);
    }
    if (codePoint < lead->smallestCodePoint || codePoint > kLargestCodePoint ||
        (codePoint >= kSurrogateFirst && codePoint <= kSurrogateLast)) {
      return std::nullopt;
    }
    out.push_back(codePoint);
  }
  return out;
}

}  // namespace

bool CAttrValue::asBool() const {
  if (valid & kBoolValid) return boolForm;
  if (value != kTrue && value != kFalse) return false;
  boolForm = value == kTrue;
  valid |= kBoolValid;
  return boolForm;
}

double CAttrValue::asDouble() const {
  if (valid & kDoubleValid) return doubleForm;
  const std::optional<double> parsed = parseNumber<double>(value);
  if (!parsed) return 0.0;
  doubleForm = *parsed;
  valid |= kDoubleValid;
  return doubleForm;
}

std::int32_t CAttrValue::asInt() const {
  if (valid & kIntValid) return intForm;
  const std::optional<std::int32_t> parsed = parseNumber<std::int32_t>(value);
  if (!parsed) return 0;
  intForm = *parsed;
  valid |= kIntValid;
  return intForm;
}

const std::u32string& CAttrValue::asText() const {
  static const std::u32string empty;
  if (valid & kTextValid) return textForm;
  std::optional<std::u32string> parsed = decodeUtf8(value);
  if (!parsed) return empty;
  textForm = std::move(*parsed);
  valid |= kTextValid;
  return textForm;
}

}  // namespace qln

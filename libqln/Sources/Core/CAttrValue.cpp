/*
 * Parses attribute strings into typed forms and caches them in CAttrValue's atomics. Numbers go
 * through withoutPlus and parseNumber, which wrap std::from_chars; text goes through a strict
 * UTF-8 decoder. Each reader checks its bit, parses on a miss, stores the form and only then sets
 * the bit, so a failed parse caches nothing.
 */
#include "Core/CAttrValue.h"

#include <charconv>
#include <mutex>
#include <optional>
#include <string_view>

namespace qln {

namespace {

// from_chars refuses a leading '+', which hand-written values use.
std::string_view withoutPlus(std::string_view text) {
  // "+5" becomes "5"; "+-5" and a lone "+" keep their plus and so fail to parse.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

template <class T>
std::optional<T> parseNumber(std::string_view text) {
  text = withoutPlus(text);
  T number{};
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, number);
  // Requiring stop == end makes "12abc" fail instead of reading as 12.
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
  // 0xC3 gives payload 0x03 with one continuation byte; continuation bytes and bytes of 0xF8 or
  // above are refused as leads.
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
    // Checks the remaining length first, so a sequence cut short at the end fails without reading
    // past it.
    if (!lead || text.size() - i < lead->continuationBytes) return std::nullopt;
    char32_t codePoint = lead->payload;
    for (unsigned k = 0; k < lead->continuationBytes; ++k) {
      const auto byte = static_cast<unsigned char>(text[i++]);
      if ((byte & 0xC0) != 0x80) return std::nullopt;
      // "é" is C3 A9: (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so it is not overlong.
      codePoint = (codePoint << 6) | (byte & 0x3Fu);
    }
    // Refuses overlong forms such as C0 80, values past U+10FFFF and UTF-16 surrogates.
    if (codePoint < lead->smallestCodePoint || codePoint > kLargestCodePoint ||
        (codePoint >= kSurrogateFirst && codePoint <= kSurrogateLast)) {
      return std::nullopt;
    }
    out.push_back(codePoint);
  }
  return out;
}

}  // namespace

CAttrValue::CAttrValue(const CAttrValue& other) {
  *this = other;
}

CAttrValue& CAttrValue::operator=(const CAttrValue& other) {
  if (this == &other) return *this;
  value = other.value;
  // Reading the bits first (acquire) makes every form they mark visible here; textForm is copied
  // only when marked, and the bits are stored last (release) so a reader never sees a bit before
  // its form.
  const std::uint8_t forms = other.validForms();
  boolForm.store(other.boolForm.load(std::memory_order_relaxed), std::memory_order_relaxed);
  doubleForm.store(other.doubleForm.load(std::memory_order_relaxed), std::memory_order_relaxed);
  intForm.store(other.intForm.load(std::memory_order_relaxed), std::memory_order_relaxed);
  if (forms & kTextValid) textForm = other.textForm;
  valid.store(forms, std::memory_order_release);
  return *this;
}

bool CAttrValue::asBool() const {
  if (validForms() & kBoolValid) return boolForm.load(std::memory_order_relaxed);
  if (value != kTrue && value != kFalse) return false;
  const bool parsed = value == kTrue;
  boolForm.store(parsed, std::memory_order_relaxed);
  valid.fetch_or(kBoolValid, std::memory_order_release);
  return parsed;
}

double CAttrValue::asDouble() const {
  if (validForms() & kDoubleValid) return doubleForm.load(std::memory_order_relaxed);
  const std::optional<double> parsed = parseNumber<double>(value);
  if (!parsed) return 0.0;
  doubleForm.store(*parsed, std::memory_order_relaxed);
  valid.fetch_or(kDoubleValid, std::memory_order_release);
  return *parsed;
}

std::int32_t CAttrValue::asInt() const {
  if (validForms() & kIntValid) return intForm.load(std::memory_order_relaxed);
  const std::optional<std::int32_t> parsed = parseNumber<std::int32_t>(value);
  if (!parsed) return 0;
  intForm.store(*parsed, std::memory_order_relaxed);
  valid.fetch_or(kIntValid, std::memory_order_release);
  return *parsed;
}

const std::u32string& CAttrValue::asText() const {
  static const std::u32string empty;
  // The unlocked check serves the common cached case; the second check under the lock keeps two
  // threads from both writing textForm.
  if (validForms() & kTextValid) return textForm;
  // Rare (editor texts), so one lock for all values is enough.
  static std::mutex textLock;
  std::lock_guard guard(textLock);
  if (validForms() & kTextValid) return textForm;
  std::optional<std::u32string> parsed = decodeUtf8(value);
  if (!parsed) return empty;
  textForm = std::move(*parsed);
  valid.fetch_or(kTextValid, std::memory_order_release);
  return textForm;
}

}  // namespace qln

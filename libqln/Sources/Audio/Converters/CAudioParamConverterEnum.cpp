/*
 * Enumeration converter: real values are whole numbers, and texts are state names looked up in two
 * sources, the converter's own lists (parsed once from `state-names`) and the parameter's lists in
 * the information block. Typed text goes through valueOf, which prefers an in-range whole number
 * and then findName, whose name index is added to a base: round(min) for textToValue and 0 for
 * textToValueRaw. valueToText runs the other way, from round(value) - round(min) to a name. The
 * own lists and the boolean flag must be set before conversions start, since the conversions read
 * them without locking.
 */
#include "Audio/Converters/CAudioParamConverterEnum.h"

#include <algorithm>

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CNumberText.h"
#include "Core/CTextTrim.h"

namespace qln {

namespace {

constexpr double kBooleanFalseValue = 0.0;
constexpr double kBooleanTrueValue = 1.0;

// State names are matched without regard to ASCII case.
char lowerAscii(char c) {
  // Only ASCII letters are folded; bytes of UTF-8 sequences pass unchanged, so non-ASCII names
  // match only with the same case.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

// The index of the first name equal to `text`, both cut to `length` bytes.
std::optional<std::size_t> indexOf(const std::vector<std::string>& names, std::string_view text,
                                   std::size_t length = std::string_view::npos) {
  // With the default npos the whole texts are compared; with a length of 7, typed "overdri"
  // matches a name "Overdrive Hot", while a text shorter than the length must equal the whole
  // name.
  const std::string_view key = text.substr(0, length);
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (equalsNoCase(key, std::string_view(names[k]).substr(0, length))) return k;
  }
  return std::nullopt;
}

// The first `count` characters of UTF-8 text, never cutting one in two.
std::string_view leadingCharacters(std::string_view text, std::size_t count) {
  constexpr unsigned char kContinuationMask = 0xC0;
  constexpr unsigned char kContinuationBits = 0x80;
  std::size_t end = 0;
  // Each pass steps over one lead byte and then every continuation byte (10xxxxxx) after it, so
  // the cut always falls on a character boundary.
  for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
    ++end;
    while (end < text.size() &&
           (static_cast<unsigned char>(text[end]) & kContinuationMask) == kContinuationBits) {
      ++end;
    }
  }
  return text.substr(0, end);
}

struct CStateName {
  std::string_view longName;
  std::string_view shortName;
};

std::optional<CStateName> nameAt(const std::vector<std::string>& longNames,
                                 const std::vector<std::string>& shortNames, double index) {
  // A negative index or one past the long list has no name, which sends the caller on to the next
  // list or to the reserve text.
  if (index < 0.0 || index >= static_cast<double>(longNames.size())) return std::nullopt;
  const auto k = static_cast<std::size_t>(index);
  // A state without a short entry shows its long name in every mode.
  return CStateName{longNames[k], k < shortNames.size() ? shortNames[k] : longNames[k]};
}

}  // namespace

void CAudioParamConverterEnum::declare(CClassDecl& declaration) {
  CAudioParamConverter::declare(declaration);
  // Empty reads as false and as no names, as when absent.
  declaration.addAttrs({kAttrIsBoolean, kAttrStateNames}, std::string());
  declaration.addAttrMethod<&CAudioParamConverterEnum::setBoolean>(kAttrIsBoolean, QLN_HERE);
  declaration.addAttrMethod<&CAudioParamConverterEnum::setStateNames>(kAttrStateNames, QLN_HERE);
}

double CAudioParamConverterEnum::textToValue(const CAudioParamInfo& info, std::int32_t element,
                                             std::string_view text, bool* parsed) const {
  // The minimum is rounded so that names count from a whole number: with min 2, the third name
  // gives 4.
  const double base = CNumberText::round(elementOf(info, element).min);
  const std::optional<double> value = valueOf(info, element, text, base);
  setParsed(parsed, value.has_value());
  return clampToRange(info, element, value.value_or(base));
}

double CAudioParamConverterEnum::textToValueRaw(const CAudioParamInfo& info, std::int32_t element,
                                                std::string_view text, bool* parsed) const {
  constexpr double kBase = 0.0;
  const std::optional<double> value = valueOf(info, element, text, kBase);
  setParsed(parsed, value.has_value());
  return value.value_or(kBase);
}

void CAudioParamConverterEnum::valueToText(std::string& text, const CAudioParamInfo& info,
                                           std::int32_t element, double value,
                                           const CAudioParamData*, int mode) const {
  // With no names anywhere the rounded number is shown, whatever the mode.
  if (ownLongNames.empty() && info.stateLongNames.empty()) {
    CNumberText::formatFixed(text, value, 0);
    return;
  }
  // Example: min 1 and value 3 give index 2, the third name.
  const double index = CNumberText::round(value) - CNumberText::round(elementOf(info, element).min);
  std::optional<CStateName> name = nameAt(ownLongNames, ownShortNames, index);
  // Own names win index by index; the parameter's list is used only for indexes past the end of
  // the own list.
  if (!name) name = nameAt(info.stateLongNames, info.stateShortNames, index);
  if (!name) {
    text = mode == kDisplayCompact ? kReserveCompactName : kReserveName;
  } else if (mode == kDisplayCompact) {
    text = leadingCharacters(name->shortName, kCompactNameLength);
  } else {
    text = mode == kDisplayShortName ? name->shortName : name->longName;
  }
}

double CAudioParamConverterEnum::normToValue(const CAudioParamInfo& info, std::int32_t element,
                                             double norm) const {
  return CNumberText::round(CAudioParamConverter::normToValue(info, element, norm));
}

CErrorPtr CAudioParamConverterEnum::setBoolean(std::string_view value) {
  // The comparison is exact, so only "true" sets the flag; "TRUE", "1" or any other text clears
  // it.
  booleanNames = value == kBooleanTrue;
  return nullptr;
}

CErrorPtr CAudioParamConverterEnum::setStateNames(std::string_view value) {
  ownLongNames.clear();
  ownShortNames.clear();
  // Example: "Clean|Cl;Drive" gives long names Clean and Drive and short names Cl and Drive. A
  // trailing ';' ends the loop without an extra entry, while ";;" adds an empty one.
  while (!value.empty()) {
    const std::size_t end = value.find(kStateSeparator);
    const std::string_view entry = value.substr(0, end);
    const std::size_t split = entry.find(kLongShortSeparator);
    ownLongNames.emplace_back(entry.substr(0, split));
    ownShortNames.emplace_back(split == std::string_view::npos ? entry : entry.substr(split + 1));
    value = end == std::string_view::npos ? std::string_view() : value.substr(end + 1);
  }
  return nullptr;
}

// A whole number in the range is that number. State names may be numbers
// themselves (the triode models "5842", "6550", "7250"), so a number outside
// the range that names a state selects the state; any other number is kept
// (and clamped by the caller).
std::optional<double> CAudioParamConverterEnum::valueOf(const CAudioParamInfo& info,
                                                        std::int32_t element, std::string_view text,
                                                        double base) const {
  // A whole number inside the range is returned before any name is looked at.
  const std::optional<double> number = CNumberText::parseWhole(text);
  if (number) {
    const CAudioParamElementInfo& range = elementOf(info, element);
    // The bounds are rounded and ordered, so a range whose min exceeds its max still accepts its
    // numbers.
    const double low = CNumberText::round(std::min(range.min, range.max));
    const double high = CNumberText::round(std::max(range.min, range.max));
    if (*number >= low && *number <= high) return number;
  }
  if (const std::optional<double> named = findName(info, text, base)) return named;
  return number;
}

std::optional<double> CAudioParamConverterEnum::findName(const CAudioParamInfo& info,
                                                         std::string_view text, double base) const {
  // Names are compared on the trimmed text, so surrounding spaces do not stop a match.
  const std::string_view key = CTextTrim::trimmed(text);
  if (booleanNames) {
    // Boolean words are matched without case and digits exactly; both give 0 or 1 whatever the
    // base.
    if (equalsNoCase(key, kBooleanFalse) || key == kBooleanFalseDigit) return kBooleanFalseValue;
    if (equalsNoCase(key, kBooleanTrue) || key == kBooleanTrueDigit) return kBooleanTrueValue;
  }
  // Order of search: own long names, the parameter's long names, own short names, then the
  // parameter's short names on their first seven bytes; the first match wins.
  std::optional<std::size_t> index = indexOf(ownLongNames, key);
  if (!index) index = indexOf(info.stateLongNames, key);
  if (!index) index = indexOf(ownShortNames, key, kShortNameMatchLength);
  if (!index) index = indexOf(info.stateShortNames, key, kShortNameMatchLength);
  if (!index) return std::nullopt;
  return base + static_cast<double>(*index);
}

}  // namespace qln

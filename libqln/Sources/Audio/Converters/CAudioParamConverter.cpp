/*
 * Supplies the default behaviour of the value converters. It maps linearly between an element's
 * min..max and a 0..1 normalised value, and parses text through CNumberText. It also holds the
 * helpers derived converters share for switch names, decimals attributes and reporting whether
 * text parsed. Every range lookup goes through elementOf, which asserts on an unknown element and
 * otherwise falls back to a default-constructed element. initChilds caches the label and discrete
 * flag that declare registers.
 */
#include "Audio/Converters/CAudioParamConverter.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CNumberText.h"

namespace qln {

void CAudioParamConverter::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  // Both attributes default to an empty string.
  declaration.addAttrs({kAttrLabel, kAttrIsDiscrete}, std::string());
}

namespace {

// A switch name stands for every value within this part of the switch value,
// or within this distance of it.
constexpr double kSwitchTolerance = 0.005;

}  // namespace

CErrorPtr CAudioParamConverter::initChilds() {
  QLN_TRY(CObject::initChilds());
  // Cached once the children are initialised, so conversions need not read attributes again.
  unitLabel = getAttr(kAttrLabel);
  discrete = getAttrBool(kAttrIsDiscrete);
  return nullptr;
}

double CAudioParamConverter::textToValue(const CAudioParamInfo& info, std::int32_t element,
                                         std::string_view text, bool* parsed) const {
  const std::optional<double> number = parseNumber(text, parsed);
  // Unparsable text falls back to the element's min before clamping. With a range of 20..20000,
  // "abc" gives 20 with parsed false, and "50000" gives 20000.
  return clampToRange(info, element, number.value_or(elementOf(info, element).min));
}

double CAudioParamConverter::textToValueRaw(const CAudioParamInfo&, std::int32_t,
                                            std::string_view text, bool* parsed) const {
  const std::optional<double> number = parseNumber(text, parsed);
  // Unlike textToValue, this does no clamping, and unparsed text gives 0.
  return number.value_or(0.0);
}

double CAudioParamConverter::normToValue(const CAudioParamInfo& info, std::int32_t element,
                                         double norm) const {
  const CAudioParamElementInfo& range = elementOf(info, element);
  // norm is not clamped. With min 20, max 20000 and norm 0.5, the result is 20 + 19980 x 0.5 =
  // 10010.
  return range.min + (range.max - range.min) * norm;
}

double CAudioParamConverter::valueToNorm(const CAudioParamInfo& info, std::int32_t element,
                                         double value) const {
  const CAudioParamElementInfo& range = elementOf(info, element);
  return (value - range.min) / (range.max - range.min);
}

double CAudioParamConverter::normToPlain(const CAudioParamInfo& info, std::int32_t element,
                                         double norm) const {
  return normToValue(info, element, norm);
}

double CAudioParamConverter::plainToNorm(const CAudioParamInfo& info, std::int32_t element,
                                         double plain) const {
  // Clamping first keeps the result within 0..1 for an ordinary range.
  return valueToNorm(info, element, clampToRange(info, element, plain));
}

const CAudioParamElementInfo& CAudioParamConverter::elementOf(const CAudioParamInfo& info,
                                                              std::int32_t element) {
  // Static, so the returned reference outlives the call.
  static const CAudioParamElementInfo kNeutral;
  const bool known = element >= 0 && static_cast<std::size_t>(element) < info.elements.size();
  assert(known && "converter asked for an element the parameter does not have");
  return known ? info.elements[static_cast<std::size_t>(element)] : kNeutral;
}

double CAudioParamConverter::clampToRange(const CAudioParamInfo& info, std::int32_t element,
                                          double value) {
  const CAudioParamElementInfo& range = elementOf(info, element);
  // Ordering the bounds lets a range whose min exceeds its max still clamp.
  return std::clamp(value, std::min(range.min, range.max), std::max(range.min, range.max));
}

std::optional<double> CAudioParamConverter::switchValueOf(const CAudioParamInfo& info,
                                                          std::string_view text) {
  // Only the first name and value pair is consulted, and the text must match that name exactly.
  if (info.switchValues.empty() || info.switchNames.empty() || text != info.switchNames.front()) {
    return std::nullopt;
  }
  return info.switchValues.front();
}

const std::string* CAudioParamConverter::switchNameOf(const CAudioParamInfo& info, double value) {
  if (info.switchValues.empty() || info.switchNames.empty()) return nullptr;
  const double switchValue = info.switchValues.front();
  const double distance = std::fabs(value - switchValue);
  // The tolerance is either relative or absolute. With a switch value of 1000, any value within 5
  // matches; with a switch value of 0, the absolute 0.005 applies.
  if (distance < switchValue * kSwitchTolerance || distance < kSwitchTolerance) {
    return &info.switchNames.front();
  }
  return nullptr;
}

CErrorPtr CAudioParamConverter::readDecimals(std::string_view attrName, const char* invalidMessage,
                                             int& decimals) const {
  const std::string text = getAttr(attrName);
  // An empty attribute means 0 decimals, not an error.
  if (text.empty()) {
    decimals = 0;
    return nullptr;
  }
  const std::optional<double> number = CNumberText::parseWhole(text);
  // Accepts only whole numbers from 0 to CNumberText::kMaxDecimals; anything else becomes an error
  // carrying the attribute's text.
  if (!number || *number < 0.0 || *number > CNumberText::kMaxDecimals) {
    return QLN_ERROR(invalidMessage, text);
  }
  decimals = static_cast<int>(*number);
  return nullptr;
}

void CAudioParamConverter::setParsed(bool* parsed, bool value) {
  // parsed may be null when the caller does not need the flag.
  if (parsed) *parsed = value;
}

std::optional<double> CAudioParamConverter::parseNumber(std::string_view text, bool* parsed) {
  const std::optional<double> number = CNumberText::parse(text);
  setParsed(parsed, number.has_value());
  return number;
}

}  // namespace qln

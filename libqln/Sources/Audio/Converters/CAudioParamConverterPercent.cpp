/*
 * Converts percentage parameters. Typed per cent is scaled by 0.01 into the real fraction, and a
 * real value is printed at 100 times its size. Plain values use the inherited mapping with the
 * same factor. A text naming the parameter's switch, or a value equal to its switch value, is
 * handled before any number is read or printed.
 */
#include "Audio/Converters/CAudioParamConverterPercent.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CNumberText.h"

namespace qln {

double CAudioParamConverterPercent::textToValue(const CAudioParamInfo& info, std::int32_t element,
                                                std::string_view text, bool* parsed) const {
  if (const std::optional<double> switchValue = switchValueOf(info, text)) {
    setParsed(parsed, true);
    return clampToRange(info, element, *switchValue);
  }
  const std::optional<double> percent = parseNumber(text, parsed);
  // An unreadable text falls back to the range minimum, in per cent, so that scaling back gives
  // that minimum exactly: a minimum of 0.25 gives 25, then 0.25.
  const double fallback = elementOf(info, element).min * kPercentPerUnit;
  return clampToRange(info, element, percent.value_or(fallback) * kUnitPerPercent);
}

double CAudioParamConverterPercent::textToValueRaw(const CAudioParamInfo& info,
                                                   std::int32_t element, std::string_view text,
                                                   bool* parsed) const {
  if (const std::optional<double> switchValue = switchValueOf(info, text)) {
    setParsed(parsed, true);
    return clampToRange(info, element, *switchValue);
  }
  const std::optional<double> percent = parseNumber(text, parsed);
  // Unlike textToValue, an unreadable text here gives 0, and the result is not clamped.
  return percent.value_or(0.0) * kUnitPerPercent;
}

void CAudioParamConverterPercent::valueToText(std::string& text, const CAudioParamInfo& info,
                                              std::int32_t, double value, const CAudioParamData*,
                                              int mode) const {
  if (const std::string* switchName = switchNameOf(info, value)) {
    text = *switchName;
    return;
  }
  // Compact readouts drop the decimal: 0.375 shows as "38" compact and "37.5" otherwise.
  CNumberText::formatFixed(text, value * kPercentPerUnit, mode == kDisplayCompact ? 0 : 1);
}

double CAudioParamConverterPercent::normToPlain(const CAudioParamInfo& info, std::int32_t element,
                                                double norm) const {
  return normToValue(info, element, norm) * kPercentPerUnit;
}

double CAudioParamConverterPercent::plainToNorm(const CAudioParamInfo& info, std::int32_t element,
                                                double plain) const {
  // Per cent is scaled and clamped before mapping, so the value that reaches valueToNorm lies
  // within the element's range.
  return valueToNorm(info, element, clampToRange(info, element, plain * kUnitPerPercent));
}

}  // namespace qln

/*
 * Bandwidth in octaves on a square-law knob mapping. normToValue squares the normalised position
 * before scaling it over the element's range, and valueToNorm takes the square root back, so the
 * two invert each other inside the range. Texts are plain numbers of octaves, and the clamping
 * textToValue comes from the base converter.
 */
#include "Audio/Converters/CAudioParamConverterBW.h"

#include <cmath>

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CNumberText.h"

namespace qln {

namespace {

constexpr int kDecimals = 2;
constexpr int kPreciseDecimals = 3;

}  // namespace

double CAudioParamConverterBW::textToValueRaw(const CAudioParamInfo&, std::int32_t,
                                              std::string_view text, bool* parsed) const {
  const std::optional<double> octaves = parseNumber(text, parsed);
  return octaves.value_or(kRawFallback);
}

void CAudioParamConverterBW::valueToText(std::string& text, const CAudioParamInfo&, std::int32_t,
                                         double value, const CAudioParamData*, int mode) const {
  CNumberText::formatFixed(text, value, mode == kDisplayPrecise ? kPreciseDecimals : kDecimals);
}

double CAudioParamConverterBW::normToValue(const CAudioParamInfo& info, std::int32_t element,
                                           double norm) const {
  const CAudioParamElementInfo& range = elementOf(info, element);
  // Example: on a range of 0.1..4 octaves, norm 0.5 gives 0.1 + 3.9 * 0.25 = 1.075, so half the
  // travel covers a quarter of the span.
  return range.min + (range.max - range.min) * norm * norm;
}

double CAudioParamConverterBW::valueToNorm(const CAudioParamInfo& info, std::int32_t element,
                                           double value) const {
  const CAudioParamElementInfo& range = elementOf(info, element);
  // Inverse of normToValue: 1.075 on 0.1..4 gives sqrt(0.25) = 0.5; fabs keeps the root defined
  // for values below the minimum.
  return std::sqrt(std::fabs((value - range.min) / (range.max - range.min)));
}

}  // namespace qln

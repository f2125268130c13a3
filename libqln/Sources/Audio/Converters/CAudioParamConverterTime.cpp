/*
 * Converts time parameters whose real value is in seconds and whose display unit is `scale`
 * seconds. init reads the flags and the scale, and it refuses a scale that is not positive because
 * every conversion multiplies or divides by it. normToValue and valueToNorm choose a logarithmic,
 * linear or square-law mapping. The plain conversions wrap these with the scale factor, and
 * valueToText chooses compact or normal formatting by mode.
 */
#include "Audio/Converters/CAudioParamConverterTime.h"

#include <cmath>

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CNumberText.h"

namespace qln {

void CAudioParamConverterTime::declare(CClassDecl& declaration) {
  CAudioParamConverter::declare(declaration);
  declaration.addAttrs({kAttrIsLog, kAttrIsExact, kAttrIsPrecise}, std::string());
  declaration.addAttr(kAttrScale);
}

namespace {

// The scale in the InvalidScale message.
constexpr int kScaleMessageDecimals = 4;
constexpr double kTenthsPerUnit = 10.0;
constexpr double kThousandsPerUnit = 0.001;

// Compact texts: one decimal below 10 units, thousands of units above 999
// (with one decimal below 10000 units), whole units between.
constexpr double kCompactDecimalLimit = 10.0;
constexpr double kCompactThousandsAbove = 999.0;
constexpr double kCompactDecimalThousandsLimit = 10000.0;

// Normal texts: two decimals (plus the precise one) up to 9 units, one from
// 10 units, none from 100 units.
constexpr double kTwoDecimalsUpTo = 9.0;
constexpr double kOneDecimalLimit = 100.0;

}  // namespace

CErrorPtr CAudioParamConverterTime::init() {
  QLN_TRY(CAudioParamConverter::init());
  isLog = getAttrBool(kAttrIsLog);
  // An absent or unreadable scale becomes 0, which then fails the check below.
  scale = CNumberText::parse(getAttr(kAttrScale)).value_or(0.0);
  isExact = getAttrBool(kAttrIsExact);
  precise = getAttrBool(kAttrIsPrecise) ? 1 : 0;
  if (scale <= 0.0) {
    std::string scaleText;
    CNumberText::formatFixed(scaleText, scale, kScaleMessageDecimals);
    return QLN_ERROR(kMsgInvalidScale, scaleText);
  }
  return nullptr;
}

double CAudioParamConverterTime::textToValue(const CAudioParamInfo& info, std::int32_t element,
                                             std::string_view text, bool* parsed) const {
  const std::optional<double> units = parseNumber(text, parsed);
  // The fallback is the minimum in display units, so multiplying by scale gives the minimum again.
  const double fallback = elementOf(info, element).min / scale;
  return clampToRange(info, element, units.value_or(fallback) * scale);
}

double CAudioParamConverterTime::textToValueRaw(const CAudioParamInfo&, std::int32_t,
                                                std::string_view text, bool* parsed) const {
  const std::optional<double> units = parseNumber(text, parsed);
  // The raw reading gives 0 for unreadable text and does no clamping.
  return units.value_or(0.0) * scale;
}

void CAudioParamConverterTime::valueToText(std::string& text, const CAudioParamInfo&, std::int32_t,
                                           double value, const CAudioParamData*, int mode) const {
  if (mode == kDisplayCompact) {
    compactText(text, value);
  } else {
    normalText(text, value);
  }
}

void CAudioParamConverterTime::compactText(std::string& text, double seconds) const {
  const double units = seconds / scale;
  const double magnitude = std::fabs(units);
  const double whole = CNumberText::round(magnitude);
  // nonZero is false when |units| rounds to 0 at one decimal. For example, 0.04 takes the last
  // branch and prints "0".
  const bool nonZero = CNumberText::round(magnitude * kTenthsPerUnit) > 0.0;
  if (nonZero && whole < kCompactDecimalLimit) {
    CNumberText::formatFixed(text, units, 1);
  } else if (nonZero && whole > kCompactThousandsAbove) {
    const double thousands = seconds * kThousandsPerUnit / scale;
    CNumberText::formatFixed(text, thousands, whole < kCompactDecimalThousandsLimit ? 1 : 0);
    text.push_back(kThousandsMark);
  } else {
    // This covers near-zero values and whole values from 10 to 999, so 250 units prints "250".
    // 9.96 rounds to 10 and prints "10".
    CNumberText::formatFixed(text, units, 0);
  }
}

void CAudioParamConverterTime::normalText(std::string& text, double seconds) const {
  const double units = seconds / scale;
  const double whole = CNumberText::round(std::fabs(units));
  int places = precise;
  // With is-exact there are always two decimals plus `precise`. Without it, 9.4 units gets 2, 42
  // gets 1 and 150 gets 0 (each plus `precise`).
  if (isExact || whole <= kTwoDecimalsUpTo) {
    places = precise + 2;
  } else if (whole < kOneDecimalLimit) {
    places = precise + 1;
  }
  CNumberText::formatFixed(text, units, places);
}

double CAudioParamConverterTime::normToValue(const CAudioParamInfo& info, std::int32_t element,
                                             double norm) const {
  const CAudioParamElementInfo& range = elementOf(info, element);
  // Geometric interpolation between min and max: on 0.001..1 s, norm 0.5 gives about 0.0316 s. min
  // must be positive for the logarithms to be defined.
  if (isLog) return std::exp(std::log(range.min) + std::log(range.max / range.min) * norm);
  if (isExact) return range.min + (range.max - range.min) * norm;
  // The square law gives short times more of the travel: norm 0.5 on 0..2 s gives 0.5 s.
  return range.min + (range.max - range.min) * norm * norm;
}

double CAudioParamConverterTime::valueToNorm(const CAudioParamInfo& info, std::int32_t element,
                                             double value) const {
  const CAudioParamElementInfo& range = elementOf(info, element);
  if (isLog) return std::log(value / range.min) / std::log(range.max / range.min);
  const double position = (value - range.min) / (range.max - range.min);
  // The square root inverts the square law. fabs keeps a value below the minimum from producing
  // NaN.
  return isExact ? position : std::sqrt(std::fabs(position));
}

double CAudioParamConverterTime::normToPlain(const CAudioParamInfo& info, std::int32_t element,
                                             double norm) const {
  return normToValue(info, element, norm) / scale;
}

double CAudioParamConverterTime::plainToNorm(const CAudioParamInfo& info, std::int32_t element,
                                             double plain) const {
  // Plain units are turned into seconds and clamped before mapping.
  return valueToNorm(info, element, clampToRange(info, element, plain * scale));
}

}  // namespace qln

/*
 * Gain converter whose real values are linear amplitude factors and whose plain values and texts
 * are decibels. toDecibels and toFactor are the two conversions; the inherited log mapping is
 * applied to the factor. Text and plain values pass through toFactor on the way in and through
 * toDecibels on the way out. The `decimals` attribute is read in init and used by normal readouts.
 */
#include "Audio/Converters/CAudioParamConverterGain.h"

#include <cmath>
#include <limits>

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CNumberText.h"

namespace qln {

void CAudioParamConverterGain::declare(CClassDecl& declaration) {
  CAudioParamConverterLog::declare(declaration);
  declaration.addAttr(kAttrDecimals, std::string());
}

namespace {

// Compact readouts show one decimal below this many tenths of a decibel...
constexpr double kCompactDecimalTenthsLimit = 100.0;
// ...unless the value rounds to 0.00 dB.
constexpr double kHundredthsPerDecibel = 100.0;
constexpr double kTenthsPerDecibel = 10.0;
constexpr int kPreciseDecimals = 2;

}  // namespace

CErrorPtr CAudioParamConverterGain::init() {
  QLN_TRY(CAudioParamConverterLog::init());
  // The base init runs first; an invalid `decimals` text makes init fail with kMsgInvalidDecimals.
  QLN_TRY(readDecimals(kAttrDecimals, kMsgInvalidDecimals, decimals));
  return nullptr;
}

double CAudioParamConverterGain::textToValue(const CAudioParamInfo& info, std::int32_t element,
                                             std::string_view text, bool* parsed) const {
  const std::optional<double> decibels = parseNumber(text, parsed);
  if (!decibels) return elementOf(info, element).min;
  // Typed decibels become a factor before clamping: "-6" gives exp(-6 / 8.686), about 0.501.
  return clampToRange(info, element, toFactor(*decibels));
}

double CAudioParamConverterGain::textToValueRaw(const CAudioParamInfo&, std::int32_t,
                                                std::string_view text, bool* parsed) const {
  const std::optional<double> decibels = parseNumber(text, parsed);
  return toFactor(decibels.value_or(0.0));
}

void CAudioParamConverterGain::valueToText(std::string& text, const CAudioParamInfo&, std::int32_t,
                                           double value, const CAudioParamData*, int mode) const {
  const double decibels = toDecibels(value);
  int places = decimals;
  if (mode == kDisplayPrecise) {
    places = kPreciseDecimals;
  } else if (mode == kDisplayCompact) {
    const double magnitude = std::fabs(decibels);
    // Example: -3.4 dB keeps one decimal, -12 dB shows none, and 0.004 dB rounds to 0 hundredths
    // and so shows none either.
    const bool oneDecimal =
        CNumberText::round(magnitude * kTenthsPerDecibel) < kCompactDecimalTenthsLimit &&
        CNumberText::round(magnitude * kHundredthsPerDecibel) > 0.0;
    places = oneDecimal ? 1 : 0;
  }
  CNumberText::formatFixed(text, decibels, places);
}

double CAudioParamConverterGain::valueToNorm(const CAudioParamInfo& info, std::int32_t element,
                                             double value) const {
  // The range minimum's position: the log mapping has no place for silence.
  if (value <= 0.0) return 0.0;
  return CAudioParamConverterLog::valueToNorm(info, element, value);
}

double CAudioParamConverterGain::normToPlain(const CAudioParamInfo& info, std::int32_t element,
                                             double norm) const {
  // The plain value is the decibels of the real value at that position.
  return toDecibels(normToValue(info, element, norm));
}

double CAudioParamConverterGain::plainToNorm(const CAudioParamInfo& info, std::int32_t element,
                                             double plain) const {
  // Plain decibels are turned into a factor and clamped, so out-of-range decibels land at the ends
  // of the travel.
  return valueToNorm(info, element, clampToRange(info, element, toFactor(plain)));
}

double CAudioParamConverterGain::toDecibels(double factor) {
  // The logarithm is undefined at 0 and below, so such factors read as minus infinity instead.
  if (factor <= 0.0) return -std::numeric_limits<double>::infinity();
  return std::log(factor) * kDecibelsPerNeper;
}

double CAudioParamConverterGain::toFactor(double decibels) {
  return std::exp(decibels / kDecibelsPerNeper);
}

}  // namespace qln

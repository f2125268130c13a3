/*
 * Logarithmic mapping between normalised positions and real values, shared by the frequency and
 * gain converters. init reads a shaping power and an optional threshold. With no threshold, the
 * whole range is interpolated on a log scale after the position is shaped. With a threshold,
 * positions below it cover min..1.0 with shaping, and positions above cover 1.0..max without
 * shaping. valueToNorm inverts the same split.
 */
#include "Audio/Converters/CAudioParamConverterLog.h"

#include <cfloat>
#include <cmath>

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CNumberText.h"

namespace qln {

void CAudioParamConverterLog::declare(CClassDecl& declaration) {
  CAudioParamConverter::declare(declaration);
  // Empty reads as the default, as when absent.
  declaration.addAttrs({kAttrScalePower, kAttrScaleThreshold}, std::string());
}

namespace {

// Where the threshold puts the real value 1.0 (unity gain).
constexpr double kUnity = 1.0;

// min * (max/min)^u, in the form whose end points come out exact.
double logInterpolate(double low, double high, double position) {
  // Example: low 20, high 20000 and position 0.5 give sqrt(20 * 20000), about 632.5; both bounds
  // must be positive.
  return std::exp(std::log(low) + std::log(high / low) * position);
}

}  // namespace

CErrorPtr CAudioParamConverterLog::init() {
  QLN_TRY(CAudioParamConverter::init());
  const std::string powerText = getAttr(kAttrScalePower);
  // An absent or unreadable power takes the default; a power of zero or below fails init.
  scalePower = CNumberText::parse(powerText).value_or(kDefaultScalePower);
  if (scalePower <= 0.0) return QLN_ERROR(kMsgInvalidScalePower, powerText);
  const std::string thresholdText = getAttr(kAttrScaleThreshold);
  // A threshold of zero or below means no threshold; one above 1 fails init.
  scaleThreshold = CNumberText::parse(thresholdText).value_or(kNoThreshold);
  if (scaleThreshold > 1.0) return QLN_ERROR(kMsgInvalidScaleThreshold, thresholdText);
  return nullptr;
}

double CAudioParamConverterLog::normToValue(const CAudioParamInfo& info, std::int32_t element,
                                            double norm) const {
  const CAudioParamElementInfo& range = elementOf(info, element);
  if (scaleThreshold <= 0.0) return logInterpolate(range.min, range.max, shape(norm));
  if (norm >= scaleThreshold) {
    // A threshold of exactly 1.0 leaves no upper part: its only point is 1.0.
    const double upperSpan = 1.0 - scaleThreshold;
    const double position = upperSpan > 0.0 ? (norm - scaleThreshold) / upperSpan : 0.0;
    return logInterpolate(kUnity, range.max, position);
  }
  return logInterpolate(range.min, kUnity, shape(norm / scaleThreshold));
}

double CAudioParamConverterLog::valueToNorm(const CAudioParamInfo& info, std::int32_t element,
                                            double value) const {
  const CAudioParamElementInfo& range = elementOf(info, element);
  const bool hasThreshold = scaleThreshold > 0.0;
  if (hasThreshold && value >= kUnity) {
    // Measured from 1.0: log(value)/log(max) is the position in 1.0..max, because log(1.0) is 0.
    return std::log(value) / std::log(range.max) * (1.0 - scaleThreshold) + scaleThreshold;
  }
  const double high = hasThreshold ? kUnity : range.max;
  const double scale = hasThreshold ? scaleThreshold : 1.0;
  const double position = std::log(value / range.min) / std::log(high / range.min);
  // pow by scalePower undoes shape's pow by 1/scalePower.
  return (hasUnitPower() ? position : std::pow(position, scalePower)) * scale;
}

bool CAudioParamConverterLog::hasUnitPower() const {
  // A relative tolerance lets a power read as 1.0 skip pow on both directions.
  return std::fabs(scalePower - 1.0) <= (std::fabs(scalePower) + 1.0) * DBL_EPSILON;
}

double CAudioParamConverterLog::shape(double norm) const {
  return hasUnitPower() ? norm : std::pow(norm, 1.0 / scalePower);
}

}  // namespace qln

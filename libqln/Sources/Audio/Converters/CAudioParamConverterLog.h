#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace qln {

// Logarithmic mapping between real and normalised values, shaped by a power
// (`scale-power`, 1 = a plain logarithmic scale) and an optional threshold
// (`scale-threshold` t in 0..1): with t > 0 the real value 1.0 sits at
// normalised t, the lower part running from the minimum to 1.0 (shaped by
// the power) and the upper part logarithmically from 1.0 to the maximum.
// Ranges must not include 0. [any thread] for the conversions.
class CAudioParamConverterLog : public CAudioParamConverter {
 public:
  static constexpr const char* kAttrScalePower = "scale-power";
  static constexpr const char* kAttrScaleThreshold = "scale-threshold";
  // Absent or unreadable attributes: a plain logarithmic scale, no threshold.
  static constexpr double kDefaultScalePower = 1.0;
  static constexpr double kNoThreshold = -1.0;

  static constexpr const char* kMsgInvalidScalePower =
      "@qlnstr_CAudioParamConverterLog_init_InvalidScalePower Invalid 'scale-power' attribute "
      "value %1 specified.";
  static constexpr const char* kMsgInvalidScaleThreshold =
      "@qlnstr_CAudioParamConverterLog_init_InvalidScaleThreshold Invalid 'scale-threshold' "
      "attribute value %1 specified.";

  // Reads `scale-power` (must be > 0) and `scale-threshold` (at most 1.0).
  static void declare(CClassDecl& declaration);
  CErrorPtr init() override;

  double normToValue(const CAudioParamInfo& info, std::int32_t element, double norm) const override;
  double valueToNorm(const CAudioParamInfo& info, std::int32_t element,
                     double value) const override;

  double power() const { return scalePower; }
  double threshold() const { return scaleThreshold; }

 private:
  bool hasUnitPower() const;
  // n^(1/p), or n itself when p counts as 1.
  double shape(double norm) const;

  double scalePower = kDefaultScalePower;
  double scaleThreshold = kNoThreshold;
};

}  // namespace qln

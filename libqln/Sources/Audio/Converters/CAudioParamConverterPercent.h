#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace qln {

// Percentages (tag audio:cvt-percent): the real value is a fraction (1.0 is
// 100 %) on a linear mapping; plain values and texts are per cent. The
// parameter's first switch name stands for its switch value. [any thread]
// for the conversions.
class CAudioParamConverterPercent : public CAudioParamConverter {
 public:
  static constexpr const char* kTag = "audio:cvt-percent";
  static constexpr double kPercentPerUnit = 100.0;
  static constexpr double kUnitPerPercent = 0.01;

  double textToValue(const CAudioParamInfo& info, std::int32_t element, std::string_view text,
                     bool* parsed) const override;
  double textToValueRaw(const CAudioParamInfo& info, std::int32_t element, std::string_view text,
                        bool* parsed) const override;
  void valueToText(std::string& text, const CAudioParamInfo& info, std::int32_t element,
                   double value, const CAudioParamData* data, int mode) const override;
  double normToPlain(const CAudioParamInfo& info, std::int32_t element, double norm) const override;
  double plainToNorm(const CAudioParamInfo& info, std::int32_t element,
                     double plain) const override;
};

}  // namespace qln

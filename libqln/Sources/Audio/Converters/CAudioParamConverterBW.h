#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace qln {

// Bandwidth in octaves (tag audio:cvt-bw), on a square-law mapping so that
// narrow bandwidths get most of a knob's travel. [any thread] for the
// conversions.
class CAudioParamConverterBW : public CAudioParamConverter {
 public:
  static constexpr const char* kTag = "audio:cvt-bw";
  // What an unreadable range text stands for: a bandwidth that is still
  // positive.
  static constexpr double kRawFallback = 0.001;

  double textToValueRaw(const CAudioParamInfo& info, std::int32_t element, std::string_view text,
                        bool* parsed) const override;
  void valueToText(std::string& text, const CAudioParamInfo& info, std::int32_t element,
                   double value, const CAudioParamData* data, int mode) const override;
  double normToValue(const CAudioParamInfo& info, std::int32_t element, double norm) const override;
  double valueToNorm(const CAudioParamInfo& info, std::int32_t element,
                     double value) const override;
};

}  // namespace qln

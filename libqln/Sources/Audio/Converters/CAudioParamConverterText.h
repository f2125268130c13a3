#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace qln {

// String parameters (tag audio:cvt-text): the real value is the index of an
// item of the parameter's data table, and the text is that item's string.
// Typed texts do not select items: they read as index 0 and count as read.
// [any thread] for the conversions, while the data table is not changed.
class CAudioParamConverterText : public CAudioParamConverter {
 public:
  static constexpr const char* kTag = "audio:cvt-text";

  double textToValue(const CAudioParamInfo& info, std::int32_t element, std::string_view text,
                     bool* parsed) const override;
  double textToValueRaw(const CAudioParamInfo& info, std::int32_t element, std::string_view text,
                        bool* parsed) const override;
  // The string of item round(value); empty when `data` has no such string.
  void valueToText(std::string& text, const CAudioParamInfo& info, std::int32_t element,
                   double value, const CAudioParamData* data, int mode) const override;
};

}  // namespace qln

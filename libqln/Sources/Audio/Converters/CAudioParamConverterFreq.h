#pragma once

#include "Audio/Converters/CAudioParamConverterLog.h"

namespace qln {

// Frequency (tag audio:cvt-freq): real, plain and text values in hertz on the
// log mapping. Texts switch to kilohertz with a "k" suffix above 1 kHz, and
// typed texts may carry that suffix. The parameter's first switch name stands
// for its switch value. [any thread] for the conversions.
class CAudioParamConverterFreq : public CAudioParamConverterLog {
 public:
  static constexpr const char* kTag = "audio:cvt-freq";
  static constexpr double kHertzPerKilohertz = 1000.0;

  // The switch value, a number of hertz or of kilohertz ("2k"); the range
  // minimum when unreadable.
  double textToValue(const CAudioParamInfo& info, std::int32_t element, std::string_view text,
                     bool* parsed) const override;
  // Hertz or kilohertz, no switch name; 0.0 when unreadable.
  double textToValueRaw(const CAudioParamInfo& info, std::int32_t element, std::string_view text,
                        bool* parsed) const override;
  void valueToText(std::string& text, const CAudioParamInfo& info, std::int32_t element,
                   double value, const CAudioParamData* data, int mode) const override;

 private:
  static std::optional<double> parseHertz(std::string_view text);
  static void compactText(std::string& text, double hertz);
  static void normalText(std::string& text, double hertz);
};

}  // namespace qln

#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace qln {

// Times (tag audio:cvt-time): the real value is in seconds, plain values and
// texts are in units of `scale` seconds (0.001 shows milliseconds, 1.0
// seconds). The mapping is logarithmic (`is-log`), linear (`is-exact`) or
// square-law; `is-exact` and `is-precise` add decimals to the text.
// [any thread] for the conversions.
class CAudioParamConverterTime : public CAudioParamConverter {
 public:
  static constexpr const char* kTag = "audio:cvt-time";
  static constexpr const char* kAttrIsLog = "is-log";
  static constexpr const char* kAttrScale = "scale";
  static constexpr const char* kAttrIsExact = "is-exact";
  static constexpr const char* kAttrIsPrecise = "is-precise";
  // Compact texts of values of 1000 units and more show thousands of units
  // followed by this mark.
  static constexpr char kThousandsMark = '*';

  static constexpr const char* kMsgInvalidScale =
      "@qlnstr_CAudioParamConverterTime_init_InvalidScale Invalid scale %1 specified.";

  // Reads `is-log`, `scale` (must be > 0), `is-exact` and `is-precise`.
  static void declare(CClassDecl& declaration);
  CErrorPtr init() override;

  double textToValue(const CAudioParamInfo& info, std::int32_t element, std::string_view text,
                     bool* parsed) const override;
  double textToValueRaw(const CAudioParamInfo& info, std::int32_t element, std::string_view text,
                        bool* parsed) const override;
  void valueToText(std::string& text, const CAudioParamInfo& info, std::int32_t element,
                   double value, const CAudioParamData* data, int mode) const override;
  double normToValue(const CAudioParamInfo& info, std::int32_t element, double norm) const override;
  double valueToNorm(const CAudioParamInfo& info, std::int32_t element,
                     double value) const override;
  double normToPlain(const CAudioParamInfo& info, std::int32_t element, double norm) const override;
  double plainToNorm(const CAudioParamInfo& info, std::int32_t element,
                     double plain) const override;

 private:
  void compactText(std::string& text, double units) const;
  void normalText(std::string& text, double units) const;

  bool isLog = false;
  // Seconds per displayed unit.
  double scale = 0.0;
  bool isExact = false;
  // Extra decimals: 1 with `is-precise`, else 0.
  int precise = 0;
};

}  // namespace qln

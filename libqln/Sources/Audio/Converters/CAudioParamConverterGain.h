#pragma once

#include "Audio/Converters/CAudioParamConverterLog.h"

namespace qln {

// Gain (tag audio:cvt-gain): the real value is a linear amplitude factor,
// plain values and texts are decibels. Real values of 0 or below have no
// decibel value: they read "-inf" and sit at the normalised position of the
// range minimum, so readouts and the host never see a non-finite number.
// [any thread] for the conversions.
class CAudioParamConverterGain : public CAudioParamConverterLog {
 public:
  static constexpr const char* kTag = "audio:cvt-gain";
  static constexpr const char* kAttrDecimals = "decimals";
  // 20 / ln 10: decibels per neper, dB = ln(v) * kDecibelsPerNeper.
  static constexpr double kDecibelsPerNeper = 8.685889638065037;

  static constexpr const char* kMsgInvalidDecimals =
      "@qlnstr_CAudioParamConverterGain_init_InvalidDecimals Invalid 'decimals' attribute value "
      "%1 specified.";

  // The log mapping's attributes, then `decimals` (0..10, absent gives 0).
  static void declare(CClassDecl& declaration);
  CErrorPtr init() override;

  double textToValue(const CAudioParamInfo& info, std::int32_t element, std::string_view text,
                     bool* parsed) const override;
  // An unreadable text counts as 0 dB.
  double textToValueRaw(const CAudioParamInfo& info, std::int32_t element, std::string_view text,
                        bool* parsed) const override;
  void valueToText(std::string& text, const CAudioParamInfo& info, std::int32_t element,
                   double value, const CAudioParamData* data, int mode) const override;
  double valueToNorm(const CAudioParamInfo& info, std::int32_t element,
                     double value) const override;
  double normToPlain(const CAudioParamInfo& info, std::int32_t element, double norm) const override;
  double plainToNorm(const CAudioParamInfo& info, std::int32_t element,
                     double plain) const override;

  // -infinity for factors of 0 or below.
  static double toDecibels(double factor);
  static double toFactor(double decibels);

 private:
  int decimals = 0;
};

}  // namespace qln

#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace qln {

// A plain number on a linear mapping (tag audio:cvt-real), shown with
// `decimals` decimals. [any thread] for the conversions.
class CAudioParamConverterReal : public CAudioParamConverter {
 public:
  static constexpr const char* kTag = "audio:cvt-real";
  static constexpr const char* kAttrDecimals = "decimals";

  static constexpr const char* kMsgInvalidDecimals =
      "@qlnstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals %1 specified.";

  // Reads `decimals` (0..10, absent gives 0).
  static void declare(CClassDecl& declaration);
  CErrorPtr init() override;

  void valueToText(std::string& text, const CAudioParamInfo& info, std::int32_t element,
                   double value, const CAudioParamData* data, int mode) const override;

 private:
  int decimals = 0;
};

}  // namespace qln

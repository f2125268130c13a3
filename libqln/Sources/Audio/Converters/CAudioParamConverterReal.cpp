/*
 * Adds a `decimals` attribute, read at init, to the linear converter and prints values with that
 * many places. Compact readouts ignore it and choose one decimal or none from the value's size.
 */
#include "Audio/Converters/CAudioParamConverterReal.h"

#include <cmath>

#include "Audio/Converters/CNumberText.h"

namespace qln {

void CAudioParamConverterReal::declare(CClassDecl& declaration) {
  CAudioParamConverter::declare(declaration);
  declaration.addAttr(kAttrDecimals, std::string());
}

namespace {

// Compact readouts show one decimal below this many tenths.
constexpr double kCompactDecimalTenthsLimit = 100.0;
constexpr double kTenthsPerUnit = 10.0;

}  // namespace

CErrorPtr CAudioParamConverterReal::init() {
  QLN_TRY(CAudioParamConverter::init());
  QLN_TRY(readDecimals(kAttrDecimals, kMsgInvalidDecimals, decimals));
  return nullptr;
}

void CAudioParamConverterReal::valueToText(std::string& text, const CAudioParamInfo&, std::int32_t,
                                           double value, const CAudioParamData*, int mode) const {
  int places = decimals;
  if (mode == kDisplayCompact) {
    // Places come from the rounded tenths of |value|: 9.94 gives 99 tenths and prints "9.9", while
    // 9.96 gives 100 tenths and prints "10".
    const double tenths = CNumberText::round(std::fabs(value) * kTenthsPerUnit);
    places = tenths < kCompactDecimalTenthsLimit ? 1 : 0;
  }
  CNumberText::formatFixed(text, value, places);
}

}  // namespace qln

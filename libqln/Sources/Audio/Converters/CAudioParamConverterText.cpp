/*
 * Shows a parameter's value as a string from its data table, picked by the rounded index. Typed
 * text never selects an item: it always reads as the first index and is reported as parsed.
 */
#include "Audio/Converters/CAudioParamConverterText.h"

#include <cmath>
#include <limits>

#include "Audio/CAudioParamData.h"
#include "Audio/Converters/CNumberText.h"

namespace qln {

namespace {

constexpr double kFirstItem = 0.0;

}  // namespace

double CAudioParamConverterText::textToValue(const CAudioParamInfo&, std::int32_t, std::string_view,
                                             bool* parsed) const {
  setParsed(parsed, true);
  return kFirstItem;
}

double CAudioParamConverterText::textToValueRaw(const CAudioParamInfo&, std::int32_t,
                                                std::string_view, bool* parsed) const {
  setParsed(parsed, true);
  return kFirstItem;
}

void CAudioParamConverterText::valueToText(std::string& text, const CAudioParamInfo&, std::int32_t,
                                           double value, const CAudioParamData* data, int) const {
  // Clearing first means a null table, a missing item or a rejected index all leave the text
  // empty, not stale.
  text.clear();
  const double index = CNumberText::round(value);
  // Indices outside int32 name no item; the cast would not be defined.
  if (!data || !(std::fabs(index) <= std::numeric_limits<std::int32_t>::max())) return;
  if (const std::string* item = data->stringAt(static_cast<std::int32_t>(index))) text = *item;
}

}  // namespace qln

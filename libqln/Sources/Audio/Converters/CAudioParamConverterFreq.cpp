/*
 * Frequency converter on the log mapping inherited from CAudioParamConverterLog. Typed text is
 * first tried as the parameter's switch name, then read by parseHertz as hertz or as kilohertz
 * with a trailing k. Output prefers the switch name, then picks a format by mode: fixed two
 * decimals for precise, compactText for narrow readouts and normalText otherwise. Both formatters
 * compare rounded values with their limits, so a value that would round up to the next unit takes
 * the coarser format.
 */
#include "Audio/Converters/CAudioParamConverterFreq.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CNumberText.h"

namespace qln {

namespace {

constexpr char kKiloSuffix = 'k';
constexpr char kKiloSuffixUpper = 'K';
constexpr int kPreciseDecimals = 2;
constexpr double kTenthsPerHertz = 10.0;

// Compact texts, by the value in tenths of a hertz: one decimal below 10 Hz,
// whole hertz below 1 kHz, kilohertz with one decimal below 10 kHz, whole
// kilohertz above.
constexpr double kCompactDecimalLimit = 100.0;
constexpr double kCompactHertzLimit = 10000.0;
constexpr double kCompactDecimalKiloLimit = 100000.0;

// Normal texts: one decimal below 100 Hz (in tenths), whole hertz below
// 1 kHz (in hertz), kilohertz with two decimals below 10 kHz (in tens of
// hertz), kilohertz with one decimal above.
constexpr double kNormalLimit = 1000.0;
constexpr double kTensPerHertz = 0.1;

}  // namespace

double CAudioParamConverterFreq::textToValue(const CAudioParamInfo& info, std::int32_t element,
                                             std::string_view text, bool* parsed) const {
  // The switch name is checked before the number, so it wins even when the text would also parse.
  if (const std::optional<double> switchValue = switchValueOf(info, text)) {
    setParsed(parsed, true);
    return clampToRange(info, element, *switchValue);
  }
  const std::optional<double> hertz = parseHertz(text);
  setParsed(parsed, hertz.has_value());
  // Unreadable text falls back to the range minimum, so the result stays inside the range.
  return clampToRange(info, element, hertz.value_or(elementOf(info, element).min));
}

double CAudioParamConverterFreq::textToValueRaw(const CAudioParamInfo&, std::int32_t,
                                                std::string_view text, bool* parsed) const {
  const std::optional<double> hertz = parseHertz(text);
  setParsed(parsed, hertz.has_value());
  return hertz.value_or(0.0);
}

void CAudioParamConverterFreq::valueToText(std::string& text, const CAudioParamInfo& info,
                                           std::int32_t, double value, const CAudioParamData*,
                                           int mode) const {
  // The switch name replaces the number in every display mode.
  if (const std::string* switchName = switchNameOf(info, value)) {
    text = *switchName;
  } else if (mode == kDisplayPrecise) {
    CNumberText::formatFixed(text, value, kPreciseDecimals);
  } else if (mode == kDisplayCompact) {
    compactText(text, value);
  } else {
    normalText(text, value);
  }
}

std::optional<double> CAudioParamConverterFreq::parseHertz(std::string_view text) {
  if (!text.empty() && (text.back() == kKiloSuffix || text.back() == kKiloSuffixUpper)) {
    text.remove_suffix(1);
    const std::optional<double> kilohertz = CNumberText::parse(text);
    if (!kilohertz) return std::nullopt;
    // Example: "2.5k" loses its suffix, parses as 2.5 and gives 2500 Hz.
    return *kilohertz * kHertzPerKilohertz;
  }
  return CNumberText::parse(text);
}

void CAudioParamConverterFreq::compactText(std::string& text, double hertz) {
  // Example: 9.94 Hz is 99 tenths and shows one decimal; 523.4 Hz is 5234 tenths and shows 523;
  // 2345 Hz is 23450 tenths and shows kilohertz with one decimal; 12000 Hz shows 12k.
  const double tenths = CNumberText::round(hertz * kTenthsPerHertz);
  const double kilohertz = hertz / kHertzPerKilohertz;
  if (tenths < kCompactDecimalLimit) {
    CNumberText::formatFixed(text, hertz, 1);
  } else if (tenths < kCompactHertzLimit) {
    CNumberText::formatFixed(text, hertz, 0);
  } else {
    CNumberText::formatFixed(text, kilohertz, tenths < kCompactDecimalKiloLimit ? 1 : 0);
    text.push_back(kKiloSuffix);
  }
}

void CAudioParamConverterFreq::normalText(std::string& text, double hertz) {
  const double kilohertz = hertz / kHertzPerKilohertz;
  // Example: 99.97 Hz rounds to 1000 tenths, so it shows as whole hertz, 100, instead of 100.0.
  if (CNumberText::round(hertz * kTenthsPerHertz) < kNormalLimit) {
    CNumberText::formatFixed(text, hertz, 1);
  } else if (CNumberText::round(hertz) < kNormalLimit) {
    CNumberText::formatFixed(text, hertz, 0);
  } else {
    // Example: 4567 Hz is 457 tens and gets two decimals in kilohertz; 15000 Hz is 1500 tens and
    // gets one.
    const bool twoDecimals = CNumberText::round(hertz * kTensPerHertz) < kNormalLimit;
    CNumberText::formatFixed(text, kilohertz, twoDecimals ? 2 : 1);
    text.push_back(kKiloSuffix);
  }
}

}  // namespace qln

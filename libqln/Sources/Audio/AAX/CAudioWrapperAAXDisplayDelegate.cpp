#include "Audio/AAX/CAudioWrapperAAXDisplayDelegate.h"

#include <optional>

#include <string>

#include "Audio/CAudioExtParam.h"

namespace qln {

std::unique_ptr<AAX_IDisplayDelegate<float>> CAudioWrapperAAXDisplayDelegate::clone() const {
  return std::make_unique<CAudioWrapperAAXDisplayDelegate>(*this);
}

bool CAudioWrapperAAXDisplayDelegate::valueToString(float value, std::int32_t maxCharacters,
                                                    AAX_IString& text) const {
  const std::string full = ext->normalizedToText(value);
  const std::string_view cut = AAX_CString::cutToCharacters(full, maxCharacters);
  text.set(cut.data(), static_cast<std::uint32_t>(cut.size()));
  return true;
}

bool CAudioWrapperAAXDisplayDelegate::stringToValue(std::string_view text, float& value) const {
  // A text that does not read is refused, so the host keeps the value
  // rather than taking a default the user never typed.
  const std::optional<double> read = ext->readNormalized(text);
  if (!read) return false;
  value = static_cast<float>(*read);
  return true;
}

}  // namespace qln

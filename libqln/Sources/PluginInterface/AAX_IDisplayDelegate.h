#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "PluginInterface/AAX_CString.h"

namespace qln {

// Turns a parameter's real values (type T) into the text the host shows and
// typed text back into real values. Plug-in side only. [host main thread]
template <typename T>
class AAX_IDisplayDelegate {
 public:
  virtual ~AAX_IDisplayDelegate() = default;

  virtual std::unique_ptr<AAX_IDisplayDelegate> clone() const = 0;
  // Writes the text of `value`, at most `maxCharacters` characters (no limit
  // when 0 or less; AAX_CString::cutToCharacters cuts); false when the value
  // has no text.
  virtual bool valueToString(T value, std::int32_t maxCharacters, AAX_IString& text) const = 0;
  // False, with `value` untouched, when the text does not read.
  virtual bool stringToValue(std::string_view text, T& value) const = 0;

 protected:
  AAX_IDisplayDelegate() = default;
  AAX_IDisplayDelegate(const AAX_IDisplayDelegate&) = default;
  AAX_IDisplayDelegate& operator=(const AAX_IDisplayDelegate&) = default;
};

}  // namespace qln

#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "PluginInterface/AAX_IDisplayDelegate.h"

namespace qln {

class CAudioExtParam;

// The host's text for an external parameter: the parameter's own short
// display text of the normalised value (the taper runs 0..1, so the real
// value is the normalised one). Typed text the parameter cannot read is
// refused. [host main thread]
class CAudioWrapperAAXDisplayDelegate final : public AAX_IDisplayDelegate<float> {
 public:
  // `param` outlives the delegate and its clones.
  explicit CAudioWrapperAAXDisplayDelegate(const CAudioExtParam& param) : ext(&param) {}

  std::unique_ptr<AAX_IDisplayDelegate<float>> clone() const override;
  bool valueToString(float value, std::int32_t maxCharacters, AAX_IString& text) const override;
  bool stringToValue(std::string_view text, float& value) const override;

 private:
  const CAudioExtParam* ext;
};

}  // namespace qln

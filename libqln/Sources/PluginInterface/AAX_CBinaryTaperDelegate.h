#pragma once

#include <memory>

#include "PluginInterface/AAX_ITaperDelegate.h"

namespace qln {

// Two real values, off (0) and on (1): normalised values from one half up
// and real values from one half up are on.
template <typename T>
class AAX_CBinaryTaperDelegate final : public AAX_ITaperDelegate<T> {
 public:
  std::unique_ptr<AAX_ITaperDelegate<T>> clone() const override {
    return std::make_unique<AAX_CBinaryTaperDelegate>(*this);
  }

  T constrainRealValue(T value) const override { return value >= kHalf ? kOn : kOff; }

  T normalizedToReal(double normalized) const override {
    return AAX_ITaperDelegate<T>::clampNormalized(normalized) >= kHalf ? kOn : kOff;
  }

  double realToNormalized(T value) const override {
    return constrainRealValue(value) == kOn ? 1.0 : 0.0;
  }

 private:
  static constexpr T kOff = T(0);
  static constexpr T kOn = T(1);
  static constexpr T kHalf = T(0.5);
};

}  // namespace qln

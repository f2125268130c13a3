#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "PluginInterface/AAX_ITaperDelegate.h"

namespace qln {

// Real values on a straight line from `minimum` (normalised 0) to `maximum`
// (normalised 1); a maximum below the minimum runs the line downwards.
// With Precision above 0, real values are rounded (half away from zero) to
// multiples of 1 / Precision; with 0 they are kept as they are.
template <typename T, std::int32_t Precision = 0>
class AAX_CLinearTaperDelegate final : public AAX_ITaperDelegate<T> {
 public:
  AAX_CLinearTaperDelegate(T minimum, T maximum) : from(minimum), to(maximum) {}

  std::unique_ptr<AAX_ITaperDelegate<T>> clone() const override {
    return std::make_unique<AAX_CLinearTaperDelegate>(*this);
  }

  // NaN gives the value at normalised 0.
  T constrainRealValue(T value) const override {
    if constexpr (std::is_floating_point_v<T>) {
      if (std::isnan(value)) return round(from);
    }
    const T low = std::min(from, to);
    const T high = std::max(from, to);
    return round(std::clamp(value, low, high));
  }

  T normalizedToReal(double normalized) const override {
    const double position = AAX_ITaperDelegate<T>::clampNormalized(normalized);
    const double real = static_cast<double>(from) +
                        position * (static_cast<double>(to) - static_cast<double>(from));
    return constrainRealValue(static_cast<T>(real));
  }

  double realToNormalized(T value) const override {
    if (from == to) return 0.0;
    const double span = static_cast<double>(to) - static_cast<double>(from);
    return (static_cast<double>(constrainRealValue(value)) - static_cast<double>(from)) / span;
  }

 private:
  static T round(T value) {
    if constexpr (Precision > 0) {
      return static_cast<T>(std::round(static_cast<double>(value) * Precision) / Precision);
    } else {
      return value;
    }
  }

  T from;
  T to;
};

}  // namespace qln

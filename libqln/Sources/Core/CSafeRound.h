#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace qln {

// Rounding of a double that came from outside (a stored value, a setting, a
// host) to an integer. Casting a double outside the integer's range is
// undefined behaviour, and std::lround leaves NaN and overflow unspecified,
// so every such conversion goes through here.
class CSafeRound {
 public:
  // Halves away from zero (floor(x + 0.5) for x >= 0, -floor(0.5 - x)
  // below); saturates at T's range; NaN gives `ifNotANumber`. [any thread]
  template <std::integral T>
  static T toInt(double value, T ifNotANumber = T{0}) noexcept {
    if (std::isnan(value)) return ifNotANumber;
    const double rounded = value >= 0.0 ? std::floor(value + 0.5) : -std::floor(0.5 - value);
    // 2^digits is exact as a double, unlike T's maximum for 64-bit types.
    constexpr double kAboveMax = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    constexpr double kLowest = static_cast<double>(std::numeric_limits<T>::lowest());
    if (rounded >= kAboveMax) return std::numeric_limits<T>::max();
    if (rounded <= kLowest) return std::numeric_limits<T>::lowest();
    return static_cast<T>(rounded);
  }
};

}  // namespace qln

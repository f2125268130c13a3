#pragma once

#include <memory>

namespace qln {

// Maps a parameter's real values (type T) to normalised values 0..1 and
// back. Plug-in side only; the host sees normalised values. [any thread]
template <typename T>
class AAX_ITaperDelegate {
 public:
  virtual ~AAX_ITaperDelegate() = default;

  virtual std::unique_ptr<AAX_ITaperDelegate> clone() const = 0;
  // The nearest real value the taper can produce.
  virtual T constrainRealValue(T value) const = 0;
  // Normalised values outside 0..1 (and NaN, as 0) are clamped first.
  virtual T normalizedToReal(double normalized) const = 0;
  // Real values outside the taper's range are constrained first.
  virtual double realToNormalized(T value) const = 0;

 protected:
  AAX_ITaperDelegate() = default;
  AAX_ITaperDelegate(const AAX_ITaperDelegate&) = default;
  AAX_ITaperDelegate& operator=(const AAX_ITaperDelegate&) = default;

  // 0..1, NaN as 0.
  static double clampNormalized(double normalized) {
    return normalized > 0.0 ? (normalized < 1.0 ? normalized : 1.0) : 0.0;
  }
};

}  // namespace qln

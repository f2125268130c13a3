#pragma once

#include <cmath>

namespace qln {

// cos(n theta) or sin(n theta) for n = 1, 2, 3, ... by the Chebyshev
// recursion v[n+1] = 2 cos(theta) v[n] - v[n-1]: one multiplication a value
// where a window or a sinc would otherwise take a cosine or a sine per tap.
// The error grows about as n eps / sin(theta), well below a tap's precision
// for the lengths designed here.
class CSinusoidSeries {
 public:
  static CSinusoidSeries cosines(double theta) { return {theta, 1.0, std::cos(theta)}; }
  static CSinusoidSeries sines(double theta) { return {theta, 0.0, std::sin(theta)}; }

  // Moves on to the next n and returns its value.
  double advance() noexcept {
    const double value = next;
    next = twoCos * next - current;
    current = value;
    return value;
  }

 private:
  CSinusoidSeries(double theta, double atZero, double atOne)
      : twoCos(2.0 * std::cos(theta)), current(atZero), next(atOne) {}

  double twoCos;
  double current;
  double next;
};

}  // namespace qln

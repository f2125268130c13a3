#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace qln::test {

// The effect's wet path at the host rate without oversampling, written out
// sample by sample from the published formulas alone, so that the shipped
// chain can be held against it: the Hilbert FIR (Blackman-windowed ideal
// quadrature filter), the shelving equalisers of the RBJ Audio EQ Cookbook,
// the inverted Koren triode driven around its ellipse (Koren, "Improved VT
// models for Spice simulations"), the first-order DC high-pass and the
// output gain. Nothing here calls the library.
namespace reference {

// The tube constants of the seven shipped triode models, in the order of the
// model selector; `mult` as a linear factor.
struct CTriodeModel {
  double mu, x, kG1, kP, kVB, iMin, iMax, vBias, vGain, mult;
};
inline constexpr CTriodeModel kTriodeModels[] = {
    {42.4, 2.21, 393, 629, 446, 0, 10, 80, 1.0, 0.8501586931874368},            // 5842
    {58.5, 1.23, 659, 267, 1849, 0.5, 5.5, 180, 1.0, 0.6215842477525224},       // 12AT7
    {35.7, 1.35, 274, 305, 310, 0.5, 4, 150, 3.0, 0.9193904748039812},          // 6DJ8
    {100, 1.4, 1060, 600, 300, 0, 2, 160, 1.4, 0.8770008211436348},             // 12AX7
    {101.24, 1.267, 1002.9, 699.73, 300, 0, 2, 140, 1.1, 0.8288959162731061},   // 12AX7A
    {8.45, 1.247, 642.5, 48.92, 300, 0, 25, 56, 3.0, 0.580096172522704},        // 6550
    {103.44, 1.245, 1515.4, 903.23, 99.2, 0, 4, 180, 1.3, 0.5895219770654915},  // 7250
};

// What the chain's definitions fix: two shelf stages (a low shelf, then a
// high shelf) of 3.1 octaves, the 7 Hz high-pass, and the Hilbert filter of
// 50.023 ms with 2^7 samples of block latency.
inline constexpr double kShelfFrequencies[] = {143.0, 2830.0};
inline constexpr double kShelfOctaves = 3.1;
inline constexpr double kDCFrequency = 7.0;
inline constexpr double kHilbertSeconds = 0.050023;
inline constexpr std::int32_t kHilbertBlockLatency = 128;

// The user's settings, gains as linear factors.
struct CSettings {
  std::int32_t model = 0;
  bool levelDependent = false;
  double voltage = 0.5;
  double current = 0.5;
  double emphasis[2] = {1.0, 1.0};
  double eq[2] = {1.0, 1.0};
  double outputGain = 1.0;
};

inline double decibels(double db) {
  return std::pow(10.0, db / 20.0);
}

// Direct form I: y = (b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2) / a0.
class CBiquad {
 public:
  // The cookbook's shelves for a bandwidth in octaves: A = sqrt(gain),
  // alpha = sin w0 sinh(ln2 / 2 * octaves * w0 / sin w0).
  static CBiquad shelf(bool high, double frequency, double gain, double rate) {
    const double w0 = 2.0 * std::numbers::pi * frequency / rate;
    const double s = std::sin(w0);
    const double c = std::cos(w0);
    const double a = std::sqrt(gain);
    const double alpha = s * std::sinh(std::numbers::ln2 / 2.0 * kShelfOctaves * w0 / s);
    const double beta = 2.0 * std::sqrt(a) * alpha;
    CBiquad made;
    if (high) {
      made.b0 = a * ((a + 1) + (a - 1) * c + beta);
      made.b1 = -2 * a * ((a - 1) + (a + 1) * c);
      made.b2 = a * ((a + 1) + (a - 1) * c - beta);
      made.a0 = (a + 1) - (a - 1) * c + beta;
      made.a1 = 2 * ((a - 1) - (a + 1) * c);
      made.a2 = (a + 1) - (a - 1) * c - beta;
    } else {
      made.b0 = a * ((a + 1) - (a - 1) * c + beta);
      made.b1 = 2 * a * ((a - 1) - (a + 1) * c);
      made.b2 = a * ((a + 1) - (a - 1) * c - beta);
      made.a0 = (a + 1) + (a - 1) * c + beta;
      made.a1 = -2 * ((a - 1) + (a + 1) * c);
      made.a2 = (a + 1) + (a - 1) * c - beta;
    }
    return made;
  }

  double step(double in) {
    const double out = (b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
    x2 = x1;
    x1 = in;
    y2 = y1;
    y1 = out;
    return out;
  }
  // |H(e^jw)| at `frequency`.
  double magnitude(double frequency, double rate) const {
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    const double nr = b0 + b1 * std::cos(w) + b2 * std::cos(2 * w);
    const double ni = -b1 * std::sin(w) - b2 * std::sin(2 * w);
    const double dr = a0 + a1 * std::cos(w) + a2 * std::cos(2 * w);
    const double di = -a1 * std::sin(w) - a2 * std::sin(2 * w);
    return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
  }

 private:
  double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// The low shelf, then the high shelf, with their own gains.
class CShelfPair {
 public:
  CShelfPair(const double gains[2], double rate)
      : low(CBiquad::shelf(false, kShelfFrequencies[0], gains[0], rate)),
        high(CBiquad::shelf(true, kShelfFrequencies[1], gains[1], rate)) {}
  double step(double in) { return high.step(low.step(in)); }
  double magnitude(double frequency, double rate) const {
    return low.magnitude(frequency, rate) * high.magnitude(frequency, rate);
  }

 private:
  CBiquad low, high;
};

// H(z) = a (1 - z^-1) / (1 - a z^-1), a = k - sqrt(k^2 - 1), k = 2 - cos w.
class CHighPass1 {
 public:
  CHighPass1(double frequency, double rate) {
    const double k = 2.0 - std::cos(2.0 * std::numbers::pi * frequency / rate);
    pole = k - std::sqrt(k * k - 1.0);
  }
  double step(double in) {
    previousOut = pole * (in - previousIn) + pole * previousOut;
    previousIn = in;
    return previousOut;
  }

 private:
  double pole = 0, previousIn = 0, previousOut = 0;
};

// 2M + 1 taps, M = floor(h), h = rate * length / 2; tap[M +- n] =
// +-w(n) 2 / (pi n) for odd n, 0 otherwise, with the Blackman window
// w(n) = 0.42 + 0.5 cos(pi n / h) + 0.08 cos(2 pi n / h).
inline std::vector<double> hilbertTaps(double rate) {
  const double h = rate * kHilbertSeconds / 2.0;
  const auto half = static_cast<std::size_t>(std::floor(h));
  std::vector<double> taps(2 * half + 1, 0.0);
  for (std::size_t n = 1; n <= half; n += 2) {
    const double t = std::numbers::pi * static_cast<double>(n) / h;
    const double window = 0.42 + 0.5 * std::cos(t) + 0.08 * std::cos(2.0 * t);
    const double ideal = 2.0 / (std::numbers::pi * static_cast<double>(n));
    taps[half + n] = window * ideal;
    taps[half - n] = -window * ideal;
  }
  return taps;
}

// The grid voltage for a plate voltage and current, by the inverted Koren
// current law: E = (Ip kG1)^(1/x), A = ln(exp(kP E / Vp) - 1),
// Vg = (A / kP - 1 / mu) sqrt(Vp^2 + kVB).
class CTriode {
 public:
  CTriode(const CSettings& settings)
      : tube(kTriodeModels[settings.model]),
        levelDependent(settings.levelDependent),
        midCurrent((tube.iMin + tube.iMax) * 0.5 * 0.001),
        currentAmplitude((tube.iMax - tube.iMin) * 0.45 * 0.001 * settings.current),
        voltageAmplitude(tube.mu * tube.vGain * settings.voltage),
        outputScale(-tube.mult / (tube.vGain * settings.voltage)),
        quiescentGrid(grid(tube.vBias, midCurrent)) {}

  double grid(double vp, double ip) const {
    const double e = std::pow(ip * tube.kG1, 1.0 / tube.x);
    const double a = std::log(std::exp(tube.kP * e / vp) - 1.0);
    return (a / tube.kP - 1.0 / tube.mu) * std::sqrt(vp * vp + tube.kVB);
  }
  // The point (a, b) on the ellipse around the quiescent point.
  double step(double a, double b) const {
    double r = std::sqrt(a * a + b * b) + 1e-20;
    if (levelDependent) r = std::max(1.0, r);
    const double vp = tube.vBias + a * voltageAmplitude / r;
    const double ip = midCurrent + b * currentAmplitude / r;
    return r * outputScale * (grid(vp, ip) - quiescentGrid);
  }

 private:
  CTriodeModel tube;
  bool levelDependent;
  double midCurrent, currentAmplitude, voltageAmplitude, outputScale, quiescentGrid;
};

// The wet output for `input`, with the chain's latency: the signal path is
// delayed to meet the Hilbert path, which lags by its half-length plus its
// block latency.
inline std::vector<double> wetOutput(const std::vector<double>& input, const CSettings& settings,
                                     double rate) {
  const std::vector<double> taps = hilbertTaps(rate);
  const std::size_t latency = (taps.size() - 1) / 2 + kHilbertBlockLatency;
  double before[2], after[2];
  for (std::size_t k = 0; k < 2; ++k) {
    before[k] = settings.emphasis[k] * settings.eq[k];
    after[k] = 1.0 / settings.emphasis[k];
  }
  CShelfPair direct(before, rate), quadrature(before, rate), emphasisOut(after, rate);
  const CTriode triode(settings);
  CHighPass1 dcFilter(kDCFrequency, rate);
  std::vector<double> output(input.size());
  for (std::size_t n = 0; n < input.size(); ++n) {
    const double a = n >= latency ? input[n - latency] : 0.0;
    double b = 0.0;
    for (std::size_t k = 0; k < taps.size() && k + kHilbertBlockLatency <= n; ++k) {
      b += taps[k] * input[n - kHilbertBlockLatency - k];
    }
    const double bent = triode.step(direct.step(a), -quadrature.step(b));
    output[n] = settings.outputGain * dcFilter.step(emphasisOut.step(bent));
  }
  return output;
}

}  // namespace reference
}  // namespace qln::test

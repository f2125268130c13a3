#pragma once

#include <array>

namespace qln {

// What the triode kernel runs on: the thirteen parameter slots of the triode
// module (their indices and the values unbound slots take) and the
// coefficients derived from them. A plain value: computing one allocates
// nothing, so the module recomputes it at block boundaries [audio thread];
// any thread may compute its own copy.
struct CModKorenCoefficients {
  static constexpr int kSlotMu = 0;
  static constexpr int kSlotX = 1;
  static constexpr int kSlotKG1 = 2;
  static constexpr int kSlotKP = 3;
  static constexpr int kSlotKVB = 4;
  // Milliamperes.
  static constexpr int kSlotImin = 5;
  static constexpr int kSlotImax = 6;
  // Volts.
  static constexpr int kSlotVbias = 7;
  static constexpr int kSlotVgain = 8;
  // Linear gain factor.
  static constexpr int kSlotMult = 9;
  // 0 "Omni", 1 "Lvl.dep"; rounded half away from zero.
  static constexpr int kSlotMode = 10;
  // Linear gain factors sizing the voltage and the current swing.
  static constexpr int kSlotVoltage = 11;
  static constexpr int kSlotCurrent = 12;
  static constexpr int kSlotCount = 13;

  using CSlotValues = std::array<double, kSlotCount>;

  // The values of slots that no parameter is bound to; `mult` 0.5 is about
  // -6 dB, `voltage` and `current` 0.5 about -6 dB.
  static constexpr CSlotValues kFallbacks = {58.5,  1.23, 659.0, 267.0, 1849.0, 0.5, 5.5,
                                             180.0, 1.0,  0.5,   0.0,   0.5,    0.5};

  // The coefficients of the fallback values.
  CModKorenCoefficients() noexcept;
  explicit CModKorenCoefficients(const CSlotValues& values) noexcept;

  // Koren's constants as received, named as in his triode model.
  double kG1;
  double kP;
  // Volts squared.
  double kVB;
  // Quiescent plate voltage, volts.
  double vBias;

  double inverseMu;
  double inverseX;
  double inverseKP;
  // Mid plate current of the swing, amperes.
  double midCurrent;
  // Plate-current amplitude, amperes.
  double currentAmplitude;
  // Plate-voltage amplitude, volts.
  double voltageAmplitude;
  // Grid volts to output level.
  double outputScale;
  // Grid voltage of the quiescent point (vBias, midCurrent), from
  // CModKorenKernel::gridVoltage.
  double quiescentGrid;
  // "Lvl.dep": envelopes below full scale travel a smaller ellipse.
  bool levelDependent;
};

}  // namespace qln

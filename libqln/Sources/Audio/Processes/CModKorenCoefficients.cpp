#include "Audio/Processes/CModKorenCoefficients.h"

#include <cmath>

#include "Audio/Processes/CModKorenKernel.h"

namespace qln {

namespace {

constexpr double kAmperesPerMilliampere = 0.001;
// Half the sum of the two currents is the middle of the swing.
constexpr double kHalf = 0.5;
// Half the distance between Imin and Imax, times 0.9: at full `current` the
// swing keeps 10 percent away from both ends.
constexpr double kCurrentSwing = 0.45;

}  // namespace

CModKorenCoefficients::CModKorenCoefficients() noexcept : CModKorenCoefficients(kFallbacks) {}

CModKorenCoefficients::CModKorenCoefficients(const CSlotValues& values) noexcept
    : kG1(values[kSlotKG1]),
      kP(values[kSlotKP]),
      kVB(values[kSlotKVB]),
      vBias(values[kSlotVbias]),
      inverseMu(1.0 / values[kSlotMu]),
      inverseX(1.0 / values[kSlotX]),
      inverseKP(1.0 / values[kSlotKP]),
      midCurrent((values[kSlotImin] + values[kSlotImax]) * kHalf * kAmperesPerMilliampere),
      currentAmplitude((values[kSlotImax] - values[kSlotImin]) * kCurrentSwing *
                       kAmperesPerMilliampere * values[kSlotCurrent]),
      voltageAmplitude(values[kSlotMu] * values[kSlotVgain] * values[kSlotVoltage]),
      outputScale(-values[kSlotMult] / (values[kSlotVgain] * values[kSlotVoltage])),
      quiescentGrid(0.0),
      levelDependent(std::round(values[kSlotMode]) != 0.0) {
  quiescentGrid = CModKorenKernel::gridVoltage(*this, vBias, midCurrent);
}

}  // namespace qln

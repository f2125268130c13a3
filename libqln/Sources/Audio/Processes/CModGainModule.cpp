#include "Audio/Processes/CModGainModule.h"

#include <cmath>
#include <limits>

#include "Audio/CDSPKernels.h"

namespace qln {

namespace {

constexpr double kUnbound = 1.0;
constexpr double kMuted = 0.0;
// The spacing of doubles at 1.0, 2.220446049250313e-16.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

}  // namespace

void CModGainModule::updateParams() {
  const double polarity = slotSwitch(slot(kPhaseInvertSlot)) ? -1.0 : 1.0;
  gainFactor =
      slotSwitch(slot(kMuteSlot)) ? kMuted : slotValue(slot(kGainSlot), kUnbound) * polarity;
  // A factor off 1.0 only in its last bits (the rounding of a conversion)
  // still hands the input on.
  scales = std::abs(gainFactor - 1.0) > (1.0 + std::abs(gainFactor)) * kEpsilon;
}

void CModGainModule::process(const CAudioModuleIO& io) noexcept {
  CDSPKernels::scaleOffset(io.inputs[0], io.output, gainFactor, 0.0, io.count);
}

}  // namespace qln

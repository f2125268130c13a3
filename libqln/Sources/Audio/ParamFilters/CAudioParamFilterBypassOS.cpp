#include "Audio/ParamFilters/CAudioParamFilterBypassOS.h"

#include <cstdint>
#include <cstdlib>

#include "Core/CSafeRound.h"

namespace qln {

namespace {

// The oversampling choice that defers to the host's mode.
constexpr std::int64_t kAuto = 0;
// Choices count from 1X, so choice - 1 is 0 exactly when there is none.
constexpr std::int64_t kFirstFactorChoice = 1;

}  // namespace

bool CAudioParamFilterBypassOS::compute(std::int32_t, std::int32_t, double& value) const {
  // Widened from 32 bits, so that neither the step nor the magnitude can
  // overflow whatever the sources hold.
  const std::int64_t choice = CSafeRound::toInt<std::int32_t>(sources()[0]->value(0, 0));
  const std::int64_t hostMode = CSafeRound::toInt<std::int32_t>(sources()[1]->value(0, 0));
  const std::int64_t extraFactor =
      choice != kAuto && hostMode >= 0 ? choice - kFirstFactorChoice : std::abs(hostMode);
  value = extraFactor == 0 ? kBypassed : kActive;
  return true;
}

CErrorPtr CAudioParamFilterBypassOS::deriveFromSource(CAudioParam&, const CAudioParamChange& change,
                                                      CAudioParamGuard& guard) {
  if (change.group > 0 && change.group != CAudioParamChange::kReservedGroup) return nullptr;
  QLN_TRY(writeComputed(change.group, 0, change, guard));
  return nullptr;
}

CErrorPtr CAudioParamFilterBypassOS::refresh(CAudioParamGuard& guard) {
  QLN_TRY(writeComputed(0, 0, CAudioParamChange(), guard));
  return nullptr;
}

std::unique_ptr<CAudioParamFilter> CAudioParamFilterBypassOSDef::makeFilter() const {
  return std::make_unique<CAudioParamFilterBypassOS>();
}

}  // namespace qln

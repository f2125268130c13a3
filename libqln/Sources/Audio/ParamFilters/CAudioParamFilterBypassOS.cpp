#include "Audio/ParamFilters/CAudioParamFilterBypassOS.h"

#include <cmath>
#include <cstdlib>

namespace qln {

namespace {

// The oversampling choice that defers to the host's mode.
constexpr long kAuto = 0;
// Choices count from 1X, so choice - 1 is 0 exactly when there is none.
constexpr long kFirstFactorChoice = 1;

}  // namespace

bool CAudioParamFilterBypassOS::compute(std::int32_t, std::int32_t, double& value) const {
  // std::lround rounds halves away from zero.
  const long choice = std::lround(sources()[0]->value(0, 0));
  const long hostMode = std::lround(sources()[1]->value(0, 0));
  const long extraFactor =
      choice != kAuto && hostMode >= 0 ? choice - kFirstFactorChoice : std::labs(hostMode);
  value = extraFactor == 0 ? kBypassed : kActive;
  return true;
}

CErrorPtr CAudioParamFilterBypassOS::onSourceChange(CAudioParam&, const CAudioParamChange& change,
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

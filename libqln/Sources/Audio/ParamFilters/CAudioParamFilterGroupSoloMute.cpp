/*
 * Derives a per-group mute from a per-group solo. compute() scans every group of the source for a
 * value at or above the threshold, and update() rewrites element 0 of every group on each change
 * or refresh.
 */
#include "Audio/ParamFilters/CAudioParamFilterGroupSoloMute.h"

#include <algorithm>

namespace qln {

bool CAudioParamFilterGroupSoloMute::isSoloed(std::int32_t group) const {
  return sources().front()->value(group, 0) >= kSoloThreshold;
}

bool CAudioParamFilterGroupSoloMute::compute(std::int32_t group, std::int32_t,
                                             double& value) const {
  bool anySoloed = false;
  // Stops at the first soloed group; with solos {0, 1, 0}, groups 0 and 2 get kMuted and group 1
  // gets kHeard, and with no solo all get kHeard.
  for (std::int32_t g = 0; g < sources().front()->groupCount() && !anySoloed; ++g) {
    anySoloed = isSoloed(g);
  }
  value = anySoloed && !isSoloed(group) ? kMuted : kHeard;
  return true;
}

CErrorPtr CAudioParamFilterGroupSoloMute::deriveFromSource(CAudioParam&,
                                                           const CAudioParamChange& change,
                                                           CAudioParamGuard& guard) {
  QLN_TRY(update(change, guard));
  return nullptr;
}

CErrorPtr CAudioParamFilterGroupSoloMute::refresh(CAudioParamGuard& guard) {
  QLN_TRY(update(CAudioParamChange(), guard));
  return nullptr;
}

CErrorPtr CAudioParamFilterGroupSoloMute::update(const CAudioParamChange& cause,
                                                 CAudioParamGuard& guard) {
  // Includes destination groups beyond the source's, and always at least group 0.
  const std::int32_t groups =
      std::max({sources().front()->groupCount(), destination().groupCount(), 1});
  for (std::int32_t group = 0; group < groups; ++group) {
    QLN_TRY(writeComputed(group, 0, cause, guard));
  }
  return nullptr;
}

std::unique_ptr<CAudioParamFilter> CAudioParamFilterGroupSoloMuteDef::makeFilter() const {
  return std::make_unique<CAudioParamFilterGroupSoloMute>();
}

}  // namespace qln

/*
 * Sets one destination value to kSomeSolo when any group of the first source has element 0 at or
 * above kSoloThreshold, and to kNoSolo otherwise. The group and element arguments are ignored;
 * each source change rewrites (0, 0).
 */
#include "Audio/ParamFilters/CAudioParamFilterBypassGroupSolo.h"

namespace qln {

bool CAudioParamFilterBypassGroupSolo::compute(std::int32_t, std::int32_t, double& value) const {
  const CAudioParam& source = *sources().front();
  value = kNoSolo;
  for (std::int32_t group = 0; group < source.groupCount(); ++group) {
    if (source.value(group, 0) >= kSoloThreshold) value = kSomeSolo;
  }
  return true;
}

CErrorPtr CAudioParamFilterBypassGroupSolo::deriveFromSource(CAudioParam&,
                                                             const CAudioParamChange& change,
                                                             CAudioParamGuard& guard) {
  QLN_TRY(writeComputed(0, 0, change, guard));
  return nullptr;
}

CErrorPtr CAudioParamFilterBypassGroupSolo::refresh(CAudioParamGuard& guard) {
  // A default change carries no preset-load or undo-replay mark.
  QLN_TRY(writeComputed(0, 0, CAudioParamChange(), guard));
  return nullptr;
}

std::unique_ptr<CAudioParamFilter> CAudioParamFilterBypassGroupSoloDef::makeFilter() const {
  return std::make_unique<CAudioParamFilterBypassGroupSolo>();
}

}  // namespace qln

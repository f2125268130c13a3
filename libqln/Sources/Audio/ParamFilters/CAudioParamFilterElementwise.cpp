/*
 * Recomputes an elementwise filter's destination one element at a time through writeComputed(). A
 * source change maps to one group and an element range. A refresh walks every group and every
 * element any source holds.
 */
#include "Audio/ParamFilters/CAudioParamFilterElementwise.h"

#include <algorithm>

namespace qln {

CErrorPtr CAudioParamFilterElementwise::deriveFromSource(CAudioParam&,
                                                         const CAudioParamChange& change,
                                                         CAudioParamGuard& guard) {
  const std::int32_t group = change.group == CAudioParamChange::kReservedGroup ? 0 : change.group;
  std::int32_t first = change.firstElement;
  std::int32_t end = change.firstElement + change.elementCount;
  // For a whole-list change the range starts at 0 and reaches at least the longest source list: a
  // change covering elements 0 to 7 while the sources now hold 5 still rewrites all 8.
  if (change.isWholeList()) {
    first = 0;
    end = std::max(end, longestSourceList(group));
  }
  QLN_TRY(update(group, first, end, change, guard));
  return nullptr;
}

CErrorPtr CAudioParamFilterElementwise::refresh(CAudioParamGuard& guard) {
  // At least one group, so group 0 is refreshed even when no source stores any.
  std::int32_t groups = 1;
  for (const CAudioParam* source : sources()) groups = std::max(groups, source->groupCount());
  const CAudioParamChange none;
  for (std::int32_t group = 0; group < groups; ++group) {
    QLN_TRY(update(group, 0, longestSourceList(group), none, guard));
  }
  return nullptr;
}

std::int32_t CAudioParamFilterElementwise::longestSourceList(std::int32_t group) const {
  std::int32_t longest = 0;
  for (const CAudioParam* source : sources()) {
    longest = std::max(longest, elementCountOf(*source, group));
  }
  return longest;
}

CErrorPtr CAudioParamFilterElementwise::update(std::int32_t group, std::int32_t first,
                                               std::int32_t end, const CAudioParamChange& cause,
                                               CAudioParamGuard& guard) {
  for (std::int32_t element = first; element < end; ++element) {
    QLN_TRY(writeComputed(group, element, cause, guard));
  }
  return nullptr;
}

}  // namespace qln

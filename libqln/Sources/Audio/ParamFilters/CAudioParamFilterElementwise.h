#pragma once

#include "Audio/ParamFilters/CAudioParamFilter.h"

namespace qln {

// A filter whose destination element (g, e) depends only on the sources'
// elements (g, e): Invert and Mult. A change recomputes the elements it
// touched; a change of the whole list recomputes every element any source
// holds in that group. A change of the reserved group counts as one of
// group 0.
class CAudioParamFilterElementwise : public CAudioParamFilter {
 public:
  // [any thread, not the audio thread, under the source's lock]
  CErrorPtr deriveFromSource(CAudioParam& source, const CAudioParamChange& change,
                             CAudioParamGuard& guard) override;

 protected:
  CErrorPtr refresh(CAudioParamGuard& guard) override;

 private:
  std::int32_t longestSourceList(std::int32_t group) const;
  CErrorPtr update(std::int32_t group, std::int32_t first, std::int32_t end,
                   const CAudioParamChange& cause, CAudioParamGuard& guard);
};

}  // namespace qln

#pragma once

#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace qln {

// Source: a per-group solo switch; destination (group 0, element 0): 0.0
// while any group is soloed (so the unsoloed groups are not bypassed as a
// whole), 1.0 otherwise.
class CAudioParamFilterBypassGroupSolo : public CAudioParamFilter {
 public:
  static constexpr double kSoloThreshold = 0.5;
  static constexpr double kNoSolo = 1.0;
  static constexpr double kSomeSolo = 0.0;

  std::int32_t sourceCount() const override { return 1; }
  std::int32_t destinationCount() const override { return 1; }
  // Ignores (group, element): looks at element 0 of every group.
  bool compute(std::int32_t group, std::int32_t element, double& value) const override;
  // [any thread, not the audio thread, under the source's lock]
  CErrorPtr deriveFromSource(CAudioParam& source, const CAudioParamChange& change,
                             CAudioParamGuard& guard) override;

 protected:
  CErrorPtr refresh(CAudioParamGuard& guard) override;
};

// Tag "audio:param-filter-bypass-group-solo".
class CAudioParamFilterBypassGroupSoloDef : public CAudioParamFilterDef {
 public:
  static constexpr const char* kTag = "audio:param-filter-bypass-group-solo";

 protected:
  std::unique_ptr<CAudioParamFilter> makeFilter() const override;
};

}  // namespace qln

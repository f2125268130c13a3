#pragma once

#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Audio/ParamFilters/CAudioParamFilterElementwise.h"

namespace qln {

// Two sources, one destination: s1 * s2, or s1 / s2 with `is-division`. A
// source that holds neither the element nor a default for it counts as 1,
// so it leaves the other source unchanged.
class CAudioParamFilterMult : public CAudioParamFilterElementwise {
 public:
  static constexpr double kMissingSource = 1.0;

  explicit CAudioParamFilterMult(bool division) : isDivision(division) {}

  std::int32_t sourceCount() const override { return 2; }
  std::int32_t destinationCount() const override { return 1; }
  bool compute(std::int32_t group, std::int32_t element, double& value) const override;

 private:
  bool isDivision;
};

// Tag "audio:param-filter-mult".
class CAudioParamFilterMultDef : public CAudioParamFilterDef {
 public:
  static constexpr const char* kTag = "audio:param-filter-mult";

  static void declare(CClassDecl& declaration);

 protected:
  std::unique_ptr<CAudioParamFilter> makeFilter() const override;
};

}  // namespace qln

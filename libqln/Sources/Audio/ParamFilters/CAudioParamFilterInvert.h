#pragma once

#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Audio/ParamFilters/CAudioParamFilterElementwise.h"

namespace qln {

// One source, one destination: the source mirrored in its range (the
// normalised value turned around, through the converter of the source's
// value 0), or 1 / source with `is-division`.
class CAudioParamFilterInvert : public CAudioParamFilterElementwise {
 public:
  explicit CAudioParamFilterInvert(bool division) : isDivision(division) {}

  std::int32_t sourceCount() const override { return 1; }
  std::int32_t destinationCount() const override { return 1; }
  bool compute(std::int32_t group, std::int32_t element, double& value) const override;

 private:
  bool isDivision;
};

// Tag "audio:param-filter-invert".
class CAudioParamFilterInvertDef : public CAudioParamFilterDef {
 public:
  static constexpr const char* kTag = "audio:param-filter-invert";

  static void declare(CClassDecl& declaration);

 protected:
  std::unique_ptr<CAudioParamFilter> makeFilter() const override;
};

}  // namespace qln

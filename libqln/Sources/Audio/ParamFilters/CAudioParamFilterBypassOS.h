#pragma once

#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace qln {

// Sources: the oversampling choice (0 "Auto", 1 "1X", 2 "2X", ...) and the
// host's oversampling mode; destination: 1.0 when the oversampler is to be
// bypassed (the effective factor is 1X), else 0.0. "Auto" follows the host's
// mode, whose sign only tells who chose it.
class CAudioParamFilterBypassOS : public CAudioParamFilter {
 public:
  static constexpr double kBypassed = 1.0;
  static constexpr double kActive = 0.0;

  std::int32_t sourceCount() const override { return 2; }
  std::int32_t destinationCount() const override { return 1; }
  // Ignores (group, element): both sources are read at group 0, element 0.
  bool compute(std::int32_t group, std::int32_t element, double& value) const override;
  // Acts only on changes of group 0 or of the reserved group, whose element
  // 0 of the destination it writes.
  // [any thread, not the audio thread, under the source's lock]
  CErrorPtr deriveFromSource(CAudioParam& source, const CAudioParamChange& change,
                             CAudioParamGuard& guard) override;

 protected:
  CErrorPtr refresh(CAudioParamGuard& guard) override;
};

// Tag "audio:param-filter-bypass-os".
class CAudioParamFilterBypassOSDef : public CAudioParamFilterDef {
 public:
  static constexpr const char* kTag = "audio:param-filter-bypass-os";

 protected:
  std::unique_ptr<CAudioParamFilter> makeFilter() const override;
};

}  // namespace qln

#pragma once

#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace qln {

// Source: a per-group solo switch; destination: a per-group mute switch,
// 1.0 for a group that is not soloed while another group is, 0.0 otherwise.
// One group's solo changes what every other group hears, so every change
// recomputes all groups either parameter holds. Groups beyond those read the
// destination's default, which should be "muted": such a group has no solo
// switch of its own.
class CAudioParamFilterGroupSoloMute : public CAudioParamFilter {
 public:
  static constexpr double kSoloThreshold = 0.5;
  static constexpr double kMuted = 1.0;
  static constexpr double kHeard = 0.0;

  std::int32_t sourceCount() const override { return 1; }
  std::int32_t destinationCount() const override { return 1; }
  // Ignores the element: a group has one switch.
  bool compute(std::int32_t group, std::int32_t element, double& value) const override;
  // [any thread, not the audio thread, under the source's lock]
  CErrorPtr deriveFromSource(CAudioParam& source, const CAudioParamChange& change,
                             CAudioParamGuard& guard) override;

 protected:
  CErrorPtr refresh(CAudioParamGuard& guard) override;

 private:
  bool isSoloed(std::int32_t group) const;
  CErrorPtr update(const CAudioParamChange& cause, CAudioParamGuard& guard);
};

// Tag "audio:param-filter-group-solo-mute".
class CAudioParamFilterGroupSoloMuteDef : public CAudioParamFilterDef {
 public:
  static constexpr const char* kTag = "audio:param-filter-group-solo-mute";

 protected:
  std::unique_ptr<CAudioParamFilter> makeFilter() const override;
};

}  // namespace qln

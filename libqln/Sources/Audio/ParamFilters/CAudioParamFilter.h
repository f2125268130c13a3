#pragma once

#include <cstdint>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Core/CError.h"

namespace qln {

class CAudioParamFilterDef;

// Derives destination parameters from source parameters: registered on each
// source, it runs inside every change of a source, under the source's lock,
// and writes its destinations through their change path with the guard it
// was given, so the writes join the change's undo step and batch. Made by
// its definition (CAudioParamFilterDef::createFilter) and owned by whoever
// asked for it; destroying it unregisters it from its sources, so it must
// die before they do and outside any change of them. Source changes happen
// on the changing thread (never the audio thread).
class CAudioParamFilter : public CAudioParam::CDeriveHook {
 public:
  // A filter takes fewer parameters of either kind than this.
  static constexpr std::int32_t kParamsLimit = 10;

  static constexpr const char* kMsgNotEnoughSrcParams =
      "@qlnstr_CAudioParamFilter_init_NotEnoughSrcParams Not enough source parameters %1 "
      "defined in the param filter (required %2).";
  static constexpr const char* kMsgTooManySrcParams =
      "@qlnstr_CAudioParamFilter_init_TooManySrcParams Too many source parameters %1 defined in "
      "the param filter.";
  static constexpr const char* kMsgNotEnoughDstParams =
      "@qlnstr_CAudioParamFilter_init_NotEnoughDstParams Not enough destination parameters %1 "
      "defined in the param filter (required %2).";
  static constexpr const char* kMsgTooManyDstParams =
      "@qlnstr_CAudioParamFilter_init_TooManyDstParams Too many destination parameters %1 "
      "defined in the param filter.";

  CAudioParamFilter() = default;
  ~CAudioParamFilter() override;
  CAudioParamFilter(const CAudioParamFilter&) = delete;
  CAudioParamFilter& operator=(const CAudioParamFilter&) = delete;

  // Checks the counts, keeps the parameters (not owned), registers on each
  // source and computes the destinations once from the current sources.
  // `definition` names the filter as the source of its writes and must
  // outlive it. [host main thread]
  virtual CErrorPtr init(CAudioParamFilterDef& definition, std::vector<CAudioParam*> sources,
                         std::vector<CAudioParam*> destinations);
  // Fails with the NotEnough or TooMany messages of either kind.
  CErrorPtr checkCounts(std::int32_t sourcesDefined, std::int32_t destinationsDefined) const;

  // The parameters the filter needs at least.
  virtual std::int32_t sourceCount() const = 0;
  virtual std::int32_t destinationCount() const = 0;
  // The destination's value for (group, element) from the current sources;
  // false when there is none to write (a division by zero, a source
  // without a converter).
  virtual bool compute(std::int32_t group, std::int32_t element, double& value) const = 0;

 protected:
  // Brings the destinations up to date with the sources as they are now.
  virtual CErrorPtr refresh(CAudioParamGuard& guard) = 0;

  // Value 0 of (group, element) of `param` with the parameter's default
  // fallback; `fallback` when neither the group nor the defaults hold it.
  static double valueOf(const CAudioParam& param, std::int32_t group, std::int32_t element,
                        double fallback);
  // The elements `param` holds in `group`, single-group layouts folded.
  static std::int32_t elementCountOf(const CAudioParam& param, std::int32_t group);
  // Writes value 0 of the first destination's (group, element) when
  // compute gives one; `cause` lends its preset-load and undo-replay marks.
  CErrorPtr writeComputed(std::int32_t group, std::int32_t element, const CAudioParamChange& cause,
                          CAudioParamGuard& guard);

  const std::vector<CAudioParam*>& sources() const { return sourceParams; }
  CAudioParam& destination() const { return *destinationParams.front(); }

 private:
  void unregister();

  CAudioParamFilterDef* origin = nullptr;
  std::vector<CAudioParam*> sourceParams;
  std::vector<CAudioParam*> destinationParams;
};

}  // namespace qln

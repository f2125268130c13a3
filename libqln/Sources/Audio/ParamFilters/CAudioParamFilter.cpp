/*
 * Provides the shared machinery of parameter filters. init() checks the counts, registers the
 * filter as a derive hook on each source, and calls refresh() under a guard on the destination's
 * collector. Subclasses implement compute(). writeComputed() turns its result into a one-element
 * change of the first destination that carries the cause's preset-load and undo marks. valueOf()
 * and elementCountOf() read sources while taking single-element and single-group layouts into
 * account.
 */
#include "Audio/ParamFilters/CAudioParamFilter.h"

#include <cmath>

#include "Audio/CAudioParamGuard.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace qln {

CAudioParamFilter::~CAudioParamFilter() {
  unregister();
}

// The list is cleared so that a second call does nothing. init() calls this function before
// registering on a new set of sources.
void CAudioParamFilter::unregister() {
  for (CAudioParam* source : sourceParams) source->removeDeriveHook(*this);
  sourceParams.clear();
}

CErrorPtr CAudioParamFilter::checkCounts(std::int32_t sourcesDefined,
                                         std::int32_t destinationsDefined) const {
  // Each kind needs at least the subclass's count and fewer than kParamsLimit; for example, 10
  // sources fail.
  if (sourcesDefined < sourceCount()) {
    return QLN_ERROR(kMsgNotEnoughSrcParams, sourcesDefined, sourceCount());
  }
  if (sourcesDefined >= kParamsLimit) return QLN_ERROR(kMsgTooManySrcParams, sourcesDefined);
  if (destinationsDefined < destinationCount()) {
    return QLN_ERROR(kMsgNotEnoughDstParams, destinationsDefined, destinationCount());
  }
  if (destinationsDefined >= kParamsLimit) {
    return QLN_ERROR(kMsgTooManyDstParams, destinationsDefined);
  }
  return nullptr;
}

CErrorPtr CAudioParamFilter::init(CAudioParamFilterDef& definition,
                                  std::vector<CAudioParam*> sources,
                                  std::vector<CAudioParam*> destinations) {
  // The counts are checked before unregistering, so a failed init() leaves the earlier
  // registration in place.
  QLN_TRY(checkCounts(static_cast<std::int32_t>(sources.size()),
                      static_cast<std::int32_t>(destinations.size())));
  unregister();
  origin = &definition;
  sourceParams = std::move(sources);
  destinationParams = std::move(destinations);
  for (CAudioParam* source : sourceParams) source->addDeriveHook(*this);
  // This guard collects the initial writes of refresh() in the same way as the writes made inside
  // a source's change.
  CAudioParamGuard guard(destination().collector());
  QLN_TRY(refresh(guard));
  return nullptr;
}

double CAudioParamFilter::valueOf(const CAudioParam& param, std::int32_t group,
                                  std::int32_t element, double fallback) {
  const CAudioParamInfo* info = param.info();
  if (!info) return fallback;
  // A single-element parameter stores one element, so slot 0 decides whether the value is held.
  // The value is read when the group holds it or when the defaults can supply one.
  const std::int32_t held = info->isSingleElement ? 0 : element;
  if (held < elementCountOf(param, group) || info->defaults.defaultElementCount() > 0) {
    return param.value(group, element);
  }
  return fallback;
}

std::int32_t CAudioParamFilter::elementCountOf(const CAudioParam& param, std::int32_t group) {
  const CAudioParamInfo* info = param.info();
  // A single-group parameter is asked about group 0, whatever group is passed in.
  return param.elementCount(info && info->isSingleGroup ? 0 : group);
}

CErrorPtr CAudioParamFilter::writeComputed(std::int32_t group, std::int32_t element,
                                           const CAudioParamChange& cause,
                                           CAudioParamGuard& guard) {
  double result = 0.0;
  // An infinite or undefined value would reach the signal path.
  if (!compute(group, element, result) || !std::isfinite(result)) return nullptr;
  CAudioParam& target = destination();
  const CAudioParamInfo* info = target.info();
  CAudioParamChange change;
  change.group = group;
  change.firstElement = element;
  change.elementCount = 1;
  change.elementSize = info ? info->elementSize : 1;
  // The definition is named as the writer of the change.
  change.source = origin;
  // Registries must not take a preset load or an undo for a user edit of
  // the destination.
  change.isPresetLoad = cause.isPresetLoad;
  change.isUndoReplay = cause.isUndoReplay;
  // Values 1 onward of the element are copied from the destination, so only value 0 changes. With
  // elementSize 3, for example, values 1 and 2 stay as they are.
  std::vector<double> values(static_cast<std::size_t>(change.elementSize));
  for (std::int32_t index = 1; index < change.elementSize; ++index) {
    values[static_cast<std::size_t>(index)] = target.value(group, element, index);
  }
  values[0] = result;
  change.values = values.data();
  QLN_TRY(target.applyChange(change, &guard));
  return nullptr;
}

}  // namespace qln

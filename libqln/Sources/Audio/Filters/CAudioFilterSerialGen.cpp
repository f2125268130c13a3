/*
 * Collects the item children as stages at initialisation and checks that following their
 * generators never returns to a serial generator already on the path. At generate time, each
 * stage's generator runs in child order at that stage's scaled frequency, all appending to one
 * section list. The cycle check follows the items' `fltgen` paths depth first, so it works before
 * nested serial generators have their stages.
 */
#include "Audio/Filters/CAudioFilterSerialGen.h"

#include <algorithm>

#include "Audio/Filters/CAudioFilterSerialGenItem.h"

namespace qln {

CErrorPtr CAudioFilterSerialGen::initChilds() {
  QLN_TRY(CAudioFilterGen::initChilds());
  // Cleared first, so a repeated initChilds rebuilds the stages instead of appending them again.
  stages.clear();
  for (const CObjectPtr& child : children()) {
    if (const auto* item = dynamic_cast<const CAudioFilterSerialGenItem*>(child.get())) {
      stages.push_back(item);
    }
  }
  std::vector<const CAudioFilterSerialGen*> way;
  if (leadsBack(*this, way)) return QLN_ERROR(kMsgCycle, fullName());
  return nullptr;
}

bool CAudioFilterSerialGen::leadsBack(CAudioFilterSerialGen& gen,
                                      std::vector<const CAudioFilterSerialGen*>& way) {
  if (std::find(way.begin(), way.end(), &gen) != way.end()) return true;
  way.push_back(&gen);
  for (const CObjectPtr& child : gen.children()) {
    auto* item = dynamic_cast<CAudioFilterSerialGenItem*>(child.get());
    // A nested serial generator may not have initialised its stages yet, so
    // the paths are followed, not the resolved stages.
    CObject* next =
        item ? item->findObject(item->getAttr(CAudioFilterSerialGenItem::kAttrFltGen)) : nullptr;
    auto* nested = dynamic_cast<CAudioFilterSerialGen*>(next);
    if (nested && leadsBack(*nested, way)) return true;
  }
  // Popped on the way back, so a generator reached by two separate branches (a diamond, not a
  // loop) is not taken for a cycle.
  way.pop_back();
  return false;
}

bool CAudioFilterSerialGen::generate(const CAudioFilterGenParams& params, double sampleRate,
                                     CAudioFilterSectionList& sections) const noexcept {
  for (const CAudioFilterSerialGenItem* stage : stages) {
    // Copied for each stage, so every factor scales the caller's frequency, not the previous
    // stage's.
    CAudioFilterGenParams adjusted = params;
    adjusted.freq *= stage->frequencyFactor();
    // The first failing stage stops the run; sections already appended stay in the list.
    if (!stage->generator()->generate(adjusted, sampleRate, sections)) return false;
  }
  return true;
}

}  // namespace qln

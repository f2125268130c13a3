/*
 * Builds, when the children initialise, a flat list of the array's items keyed by index. Each
 * entry holds the item's generator and, when that generator is an FIR one, the same pointer cast
 * to CAudioFilterFIRGen. generate and firGenerator then look an index up by a linear scan of that
 * list.
 */
#include "Audio/Filters/CAudioFilterGenArray.h"

#include <algorithm>

#include "Audio/Filters/CAudioFilterGenArrayItem.h"

namespace qln {

void CAudioFilterGenArray::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addNoAttrs();
}

CErrorPtr CAudioFilterGenArray::initChilds() {
  QLN_TRY(CObject::initChilds());
  // Cleared first, so that a repeated initChilds does not keep entries from an earlier pass.
  entries.clear();
  for (const CObjectPtr& child : children()) {
    const auto* item = dynamic_cast<const CAudioFilterGenArrayItem*>(child.get());
    if (!item) continue;
    // The duplicate check scans the entries taken so far, so two items with index 3 fail on the
    // second.
    const bool taken = std::any_of(entries.begin(), entries.end(), [&](const CEntry& entry) {
      return entry.index == item->index();
    });
    if (taken) return QLN_ERROR(kMsgDuplicateIndex, item->index());
    entries.push_back({item->index(), item->generator(),
                       dynamic_cast<const CAudioFilterFIRGen*>(item->generator())});
  }
  return nullptr;
}

bool CAudioFilterGenArray::generate(std::int32_t index, const CAudioFilterGenParams& params,
                                    double sampleRate,
                                    CAudioFilterSectionList& sections) const noexcept {
  const CEntry* entry = find(index);
  // A missing index appends nothing and returns true; otherwise the generator's own result is
  // passed back.
  return !entry || entry->generator->generate(params, sampleRate, sections);
}

const CAudioFilterFIRGen* CAudioFilterGenArray::firGenerator(std::int32_t index) const noexcept {
  const CEntry* entry = find(index);
  return entry ? entry->firGenerator : nullptr;
}

const CAudioFilterGenArray::CEntry* CAudioFilterGenArray::find(std::int32_t index) const noexcept {
  for (const CEntry& entry : entries) {
    if (entry.index == index) return &entry;
  }
  return nullptr;
}

}  // namespace qln

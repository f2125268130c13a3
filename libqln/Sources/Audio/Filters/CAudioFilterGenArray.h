#pragma once

#include <cstdint>
#include <vector>

#include "Audio/Filters/CAudioFilterFIRGen.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CObject.h"

namespace qln {

// Numbered generators (tag "audio:fltgen-array"), children
// CAudioFilterGenArrayItem: a filter's `index` parameter picks one.
class CAudioFilterGenArray : public CObject {
 public:
  static constexpr const char* kTag = "audio:fltgen-array";

  static constexpr const char* kMsgDuplicateIndex =
      "@qlnstr_CAudioFilterGenArray_initChilds_DuplicateIndex Filter index '%1' is given more "
      "than once.";

  static void declare(CClassDecl& declaration);

  // Collects the items; fails with kMsgDuplicateIndex when two share an index.
  CErrorPtr initChilds() override;

  // Appends the sections of the item with `index` to `sections`; an index
  // without an item appends nothing. False as CAudioFilterGen::generate.
  // Never allocates. [any thread], on an initialised tree.
  bool generate(std::int32_t index, const CAudioFilterGenParams& params, double sampleRate,
                CAudioFilterSectionList& sections) const noexcept;

  // The FIR generator of the item with `index`; null when there is no such
  // item or its generator makes sections. [any thread], on an initialised
  // tree.
  const CAudioFilterFIRGen* firGenerator(std::int32_t index) const noexcept;

 private:
  struct CEntry {
    std::int32_t index;
    const CAudioFilterGen* generator;
    const CAudioFilterFIRGen* firGenerator;  // the same generator when it is one
  };

  const CEntry* find(std::int32_t index) const noexcept;

  std::vector<CEntry> entries;
};

}  // namespace qln

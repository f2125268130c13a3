#pragma once

#include <cstdint>

#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"

namespace qln {

// One numbered entry of a CAudioFilterGenArray (tag "audio:fltgen-array-item"):
// `index` selects the generator named by `fltgen`.
class CAudioFilterGenArrayItem : public CObject {
 public:
  static constexpr const char* kTag = "audio:fltgen-array-item";
  static constexpr const char* kAttrIndex = "index";
  static constexpr const char* kAttrFltGen = "fltgen";

  static constexpr const char* kMsgInvalidParent =
      "@qlnstr_CAudioFilterGenArrayItem_init_InvalidParent CAudioFilterGenArray class parent "
      "expected.";

  static void declare(CClassDecl& declaration);

  // Fails with kMsgInvalidParent outside an array; resolves `fltgen` (every
  // object of the tree exists by now, even if the generator initialises
  // later).
  CErrorPtr init() override;

  std::int32_t index() const { return slot; }
  // Null before init. [any thread]
  const CAudioFilterGen* generator() const { return target.get(); }

 private:
  CTarget<CAudioFilterGen> target;
  std::int32_t slot = 0;
};

}  // namespace qln

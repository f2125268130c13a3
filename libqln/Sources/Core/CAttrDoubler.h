#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Core/CObject.h"

namespace qln {

// Copies its `value` into the attribute `attr` of each `target` object,
// at init and whenever `value` changes (tag core:attr-doubler). `target`
// holds one path or several separated by commas. [editor thread]
class CAttrDoubler : public CObject {
 public:
  static constexpr const char* kTag = "core:attr-doubler";
  static constexpr const char* kAttrValue = "value";
  static constexpr const char* kAttrTarget = "target";
  static constexpr const char* kAttrAttr = "attr";
  static constexpr char kTargetSeparator = ',';

  static constexpr const char* kMsgNoTargets =
      "@qlnstr_CAttrDoubler_init_NoTargets No target objects specified.";
  static constexpr const char* kMsgTargetNotFound =
      "@qlnstr_CAttrDoubler_init_TargetNotFound Target object '%1' not found.";

  static void declare(CClassDecl& declaration);

  CErrorPtr init() override;

  // The handler of `value`: copies the new value to the targets.
  virtual CErrorPtr onValue(std::string_view value);

 private:
  CErrorPtr copyTo(std::string_view value);

  std::vector<CObject*> targets;
  std::string targetAttr;
};

}  // namespace qln

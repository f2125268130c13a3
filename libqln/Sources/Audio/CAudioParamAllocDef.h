#pragma once

#include <cstdint>
#include <string>

#include "Core/CObject.h"

namespace qln {

// A process definition's claim on a parameter (tag "audio:param-alloc"): the
// named parameter fills slot `index` of the process's parameter table. Read
// while the tree is built [host main thread].
class CAudioParamAllocDef : public CObject {
 public:
  static constexpr const char* kTag = "audio:param-alloc";
  static constexpr const char* kAttrParamName = "param-name";
  static constexpr const char* kAttrIndex = "index";
  static constexpr const char* kAttrUseAllGroups = "use-all-groups";
  static constexpr const char* kAttrUseAllElements = "use-all-elements";
  static constexpr const char* kAttrIsSmoothUpdate = "is-smooth-update";

  static constexpr const char* kMsgInvalidParamName =
      "@qlnstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified.";
  static constexpr const char* kMsgInvalidIndex =
      "@qlnstr_CAudioParamAllocDef_init_InvalidIndex Invalid parameter's '%1' index '%2' "
      "specified.";

  static void declare(CClassDecl& declaration);

  CErrorPtr init() override;
  // Fails with kMsgInvalidIndex unless 0 <= index < tableSize (the size of
  // the process's parameter table, known to the process that binds the slot).
  CErrorPtr checkIndex(std::int32_t tableSize) const;

  const std::string& paramName() const { return parameterName; }
  std::int32_t index() const { return slot; }
  // The slot takes all groups rather than the module's own.
  bool usesAllGroups() const { return allGroups; }
  // The slot takes all elements rather than the module's own.
  bool usesAllElements() const { return allElements; }
  // Changes of the slot are applied by crossfading.
  bool isSmoothUpdate() const { return smoothUpdate; }

 private:
  std::string parameterName;
  std::int32_t slot = 0;
  bool allGroups = false;
  bool allElements = false;
  bool smoothUpdate = false;
};

}  // namespace qln

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Core/CObject.h"

namespace qln {

// Parameter remapping, a child of a process definition (tag
// "audio:param-remap"): a parameter the process's children know by one name
// ("modKoren.mu", relative to the process's children) is served by another
// ("koren-params.mu", relative to the process; each leading "^" goes one
// level up). Either the attributes `orig` and `new` give one pair, or a child
// with a `value` attribute lists several: "a = b; c = d;". Read while the
// tree is built [host main thread].
class CAudioParamRemapDef : public CObject {
 public:
  static constexpr const char* kTag = "audio:param-remap";
  static constexpr const char* kAttrOrig = "orig";
  static constexpr const char* kAttrNew = "new";
  // The attribute of the content child that holds the list.
  static constexpr const char* kAttrValue = "value";
  static constexpr char kEntryEnd = ';';
  static constexpr char kEntrySeparator = '=';
  static constexpr char kParentMark = '^';
  static constexpr char kPathSeparator = '.';

  static constexpr const char* kMsgNoRemapsDefined =
      "@qlnstr_CAudioParamRemapDef_init_NoRemapsDefined No remappings defined.";
  static constexpr const char* kMsgInvalidRemap =
      "@qlnstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string '%1' defined.";

  struct CPair {
    // Relative to the process's children.
    std::string orig;
    // Relative to the process, "^" for its parent.
    std::string standIn;
  };

  static void declare(CClassDecl& declaration);

  // Reads the attribute pair and every content child's list, in that
  // order; fails with kMsgInvalidRemap on an entry that is not two names
  // around one "=", or kMsgNoRemapsDefined when nothing is left.
  CErrorPtr initChilds() override;

  const std::vector<CPair>& pairs() const { return remaps; }

  // `name` seen from the object at path `base`: each leading "^" drops the
  // last name of `base`, the rest is appended ("a.b", "^c" -> "a.c").
  static std::string resolve(std::string_view base, std::string_view name);
  // The pair's two names as full paths, for the process at `processPath`.
  static std::string origPath(std::string_view processPath, const CPair& pair);
  static std::string standInPath(std::string_view processPath, const CPair& pair);

 private:
  static CErrorPtr parseList(std::string_view list, std::vector<CPair>& out);

  std::vector<CPair> remaps;
};

}  // namespace qln

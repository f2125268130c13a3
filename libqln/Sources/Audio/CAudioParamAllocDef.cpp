/*
 * Copies a parameter-alloc definition's attributes into fields once in init, then checks its slot
 * against a table size the binding process gives. checkIndex relies on init having set slot and
 * parameterName.
 */
#include "Audio/CAudioParamAllocDef.h"

namespace qln {

void CAudioParamAllocDef::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addAttr(kAttrParamName);
  declaration.addAttrs({kAttrIndex, kAttrUseAllGroups, kAttrUseAllElements, kAttrIsSmoothUpdate},
                       std::string());
}

CErrorPtr CAudioParamAllocDef::init() {
  QLN_TRY(CObject::init());
  const std::string name = getAttr(kAttrParamName);
  if (name.empty()) return QLN_ERROR(kMsgInvalidParamName);
  parameterName = name;
  slot = getAttrInt(kAttrIndex);
  allGroups = getAttrBool(kAttrUseAllGroups);
  allElements = getAttrBool(kAttrUseAllElements);
  smoothUpdate = getAttrBool(kAttrIsSmoothUpdate);
  return nullptr;
}

CErrorPtr CAudioParamAllocDef::checkIndex(std::int32_t tableSize) const {
  // With tableSize 4, slots 0 to 3 pass while -1 or 4 fail; the message quotes the attribute's
  // text, not the parsed slot.
  if (slot < 0 || slot >= tableSize) {
    return QLN_ERROR(kMsgInvalidIndex, parameterName, getAttr(kAttrIndex));
  }
  return nullptr;
}

}  // namespace qln

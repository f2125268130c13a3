/*
 * Declares the ccmap attribute with an empty default and copies its text into the table during
 * init.
 */
#include "Audio/CAudioCCTable.h"

namespace qln {

void CAudioCCTable::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addAttr(kAttrCCMap, std::string());
}

CErrorPtr CAudioCCTable::init() {
  QLN_TRY(CObject::init());
  map = getAttr(kAttrCCMap);
  return nullptr;
}

}  // namespace qln

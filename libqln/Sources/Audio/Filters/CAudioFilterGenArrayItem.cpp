/*
 * Declares the item's `index` and `fltgen` attributes; at init it checks that the parent is an
 * array, stores the index and resolves the named generator.
 */
#include "Audio/Filters/CAudioFilterGenArrayItem.h"

#include "Audio/Filters/CAudioFilterGenArray.h"

namespace qln {

void CAudioFilterGenArrayItem::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addAttr(kAttrIndex, std::string());
  declaration.addAttr(kAttrFltGen);
}

CErrorPtr CAudioFilterGenArrayItem::init() {
  QLN_TRY(CObject::init());
  if (!dynamic_cast<const CAudioFilterGenArray*>(parent())) return QLN_ERROR(kMsgInvalidParent);
  slot = getAttrInt(kAttrIndex);
  QLN_TRY(target.resolve(*this, kAttrFltGen));
  return nullptr;
}

}  // namespace qln

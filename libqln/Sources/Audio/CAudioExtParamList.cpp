/*
 * Collects, after the children initialise, the CAudioExtParam children in child order; other
 * children are skipped.
 */
#include "Audio/CAudioExtParamList.h"

#include "Audio/CAudioExtParam.h"

namespace qln {

void CAudioExtParamList::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addNoAttrs();
}

CErrorPtr CAudioExtParamList::initChilds() {
  QLN_TRY(CObject::initChilds());
  // Cleared first, so a repeated initialisation lists no child twice.
  listed.clear();
  for (const CObjectPtr& child : children()) {
    if (auto* param = dynamic_cast<CAudioExtParam*>(child.get())) listed.push_back(param);
  }
  return nullptr;
}

}  // namespace qln

/*
 * After the base reads the children, builds one throwaway process to learn its parameter slot
 * count and checks every param-alloc child's index against it.
 */
#include "Audio/CAudioProcessDefBaseInit.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioProcessBase.h"

namespace qln {

void CAudioProcessDefBaseInit::declare(CClassDecl& declaration) {
  CAudioProcessDefBase::declare(declaration);
}

CErrorPtr CAudioProcessDefBaseInit::initChilds() {
  QLN_TRY(CAudioProcessDefBase::initChilds());
  const std::unique_ptr<CAudioProcessBase> probe = createProcess();
  // With no process the checks use a table size of 0.
  const std::int32_t tableSize = probe ? probe->paramSlotCount() : 0;
  for (const CObjectPtr& child : children()) {
    if (const auto* alloc = dynamic_cast<const CAudioParamAllocDef*>(child.get())) {
      QLN_TRY(alloc->checkIndex(tableSize));
    }
  }
  return nullptr;
}

}  // namespace qln

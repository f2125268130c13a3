#include "Other/CParamInterfaceBase.h"

#include "Audio/CAudioParamCollector.h"

namespace qln {

CParamInterfaceBase::CParamInterfaceBase() : historyEvent(*this) {
  history.setListener(&historyEvent);
}

CParamInterfaceBase::~CParamInterfaceBase() {
  history.setListener(nullptr);
}

void CParamInterfaceBase::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
}

CErrorPtr CParamInterfaceBase::init() {
  QLN_TRY(CObject::init());
  QLN_TRY(findObjectByAttr(kAttrParamCollector, paramCollector));
  history.setCollector(paramCollector);
  history.readSettings(*this);
  return nullptr;
}

}  // namespace qln

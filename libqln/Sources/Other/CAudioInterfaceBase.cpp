#include "Other/CAudioInterfaceBase.h"

namespace qln {

void CAudioInterfaceBase::declare(CClassDecl& declaration) {
  CParamInterfaceBase::declare(declaration);
}

}  // namespace qln

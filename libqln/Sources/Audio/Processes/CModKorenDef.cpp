/*
 * declare adds nothing beyond CAudioProcessDefBaseInit's declaration; createProcess hands the
 * caller a new CModKoren.
 */
#include "Audio/Processes/CModKorenDef.h"

#include "Audio/Processes/CModKoren.h"

namespace qln {

void CModKorenDef::declare(CClassDecl& declaration) {
  CAudioProcessDefBaseInit::declare(declaration);
}

std::unique_ptr<CAudioProcessBase> CModKorenDef::createProcess() const {
  return std::make_unique<CModKoren>();
}

}  // namespace qln

/*
 * Declares only the base attributes and makes a new CModPhaseInv, one inverter module per channel,
 * for each process built from it.
 */
#include "Audio/Processes/CModPhaseInvDef.h"

#include "Audio/Processes/CModPhaseInv.h"

namespace qln {

void CModPhaseInvDef::declare(CClassDecl& declaration) {
  CAudioProcessDefBaseInit::declare(declaration);
}

std::unique_ptr<CAudioProcessBase> CModPhaseInvDef::createProcess() const {
  return std::make_unique<CModPhaseInv>();
}

}  // namespace qln

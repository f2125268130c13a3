/*
 * Declares only the base process attributes for the bypass and creates a new, unprepared
 * CModBypass for each instance.
 */
#include "Audio/Processes/CModBypassDef.h"

#include "Audio/Processes/CModBypass.h"

namespace qln {

void CModBypassDef::declare(CClassDecl& declaration) {
  CAudioProcessDefBaseInit::declare(declaration);
}

std::unique_ptr<CAudioProcessBase> CModBypassDef::createProcess() const {
  return std::make_unique<CModBypass>();
}

}  // namespace qln

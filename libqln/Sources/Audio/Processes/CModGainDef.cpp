/*
 * Creates the CModGain process for the gain definition, which declares only the base attributes.
 */
#include "Audio/Processes/CModGainDef.h"

#include "Audio/Processes/CModGain.h"

namespace qln {

void CModGainDef::declare(CClassDecl& declaration) {
  CAudioProcessDefBaseInit::declare(declaration);
}

std::unique_ptr<CAudioProcessBase> CModGainDef::createProcess() const {
  return std::make_unique<CModGain>();
}

}  // namespace qln

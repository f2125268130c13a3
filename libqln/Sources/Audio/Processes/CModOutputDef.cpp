/*
 * Declares only the base attributes and makes a new CModOutput for each process built from the
 * definition, marking it as the output.
 */
#include "Audio/Processes/CModOutputDef.h"

#include "Audio/Processes/CModOutput.h"

namespace qln {

void CModOutputDef::declare(CClassDecl& declaration) {
  CAudioProcessDefBaseInit::declare(declaration);
}

std::unique_ptr<CAudioProcessBase> CModOutputDef::createProcess() const {
  return std::make_unique<CModOutput>();
}

}  // namespace qln

/*
 * Declares nothing beyond the base attributes and makes a new CModNode for each process built from
 * the definition.
 */
#include "Audio/Processes/CModNodeDef.h"

#include "Audio/Processes/CModNode.h"

namespace qln {

void CModNodeDef::declare(CClassDecl& declaration) {
  CAudioProcessDefBaseInit::declare(declaration);
}

std::unique_ptr<CAudioProcessBase> CModNodeDef::createProcess() const {
  return std::make_unique<CModNode>();
}

}  // namespace qln

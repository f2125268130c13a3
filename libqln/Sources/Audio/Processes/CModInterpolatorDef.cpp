/*
 * Creates the CModInterpolator process for the interpolator definition, which declares only the
 * base attributes.
 */
#include "Audio/Processes/CModInterpolatorDef.h"

#include "Audio/Processes/CModInterpolator.h"

namespace qln {

void CModInterpolatorDef::declare(CClassDecl& declaration) {
  CAudioProcessDefBaseInit::declare(declaration);
}

std::unique_ptr<CAudioProcessBase> CModInterpolatorDef::createProcess() const {
  return std::make_unique<CModInterpolator>();
}

}  // namespace qln

/*
 * Declares only the base process attributes for the decimator and creates a new CModDecimator for
 * each instance.
 */
#include "Audio/Processes/CModDecimatorDef.h"

#include "Audio/Processes/CModDecimator.h"

namespace qln {

void CModDecimatorDef::declare(CClassDecl& declaration) {
  CAudioProcessDefBaseInit::declare(declaration);
}

std::unique_ptr<CAudioProcessBase> CModDecimatorDef::createProcess() const {
  return std::make_unique<CModDecimator>();
}

}  // namespace qln

/*
 * Declares nothing beyond the base object's attributes.
 */
#include "Audio/CAudioProcessLinkStateDef.h"

namespace qln {

void CAudioProcessLinkStateDef::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
}

}  // namespace qln

/*
 * Declares the is-upsampler attribute, empty by default, and reads it as a bool on init, which the
 * resampler's init then queries.
 */
#include "Audio/Processes/CModResamplerDef.h"

namespace qln {

void CModResamplerDef::declare(CClassDecl& declaration) {
  CAudioProcessDefBaseInit::declare(declaration);
  declaration.addAttr(kAttrIsUpsampler, std::string());
}

CErrorPtr CModResamplerDef::init() {
  QLN_TRY(CModDef::init());
  upsampler = getAttrBool(kAttrIsUpsampler);
  return nullptr;
}

}  // namespace qln

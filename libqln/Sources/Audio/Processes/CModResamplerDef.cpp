#include "Audio/Processes/CModResamplerDef.h"

#include "Audio/Processes/CModResampler.h"

namespace qln {

void CModResamplerDef::declare(CClassDecl& declaration) {
  CAudioProcessDefBaseInit::declare(declaration);
}

CErrorPtr CModResamplerDef::init() {
  QLN_TRY(CAudioProcessDefBaseInit::init());
  upsampler = getAttrBool(kAttrIsUpsampler);
  return nullptr;
}

std::unique_ptr<CAudioProcessBase> CModResamplerDef::createProcess() const {
  return std::make_unique<CModResampler>();
}

}  // namespace qln

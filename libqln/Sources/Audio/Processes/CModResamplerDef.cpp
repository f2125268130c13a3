#include "Audio/Processes/CModResamplerDef.h"

namespace qln {

CErrorPtr CModResamplerDef::init() {
  QLN_TRY(CModDef::init());
  upsampler = getAttrBool(kAttrIsUpsampler);
  return nullptr;
}

}  // namespace qln

#include "Audio/Processes/CModFilterFIRDef.h"

namespace qln {

CErrorPtr CModFilterFIRDef::init() {
  QLN_TRY(CModFilterDef::init());
  zeroLatency = getAttrBool(kAttrIsZeroLatency);
  return nullptr;
}

}  // namespace qln

/*
 * Extends the common filter definition with `is-zero-latency`, read as a boolean after the base
 * has resolved `gen-array`.
 */
#include "Audio/Processes/CModFilterFIRDef.h"

namespace qln {

void CModFilterFIRDef::declare(CClassDecl& declaration) {
  CModFilterDef::declare(declaration);
  declaration.addAttr(kAttrIsZeroLatency, std::string());
}

CErrorPtr CModFilterFIRDef::init() {
  QLN_TRY(CModFilterDef::init());
  zeroLatency = getAttrBool(kAttrIsZeroLatency);
  return nullptr;
}

}  // namespace qln

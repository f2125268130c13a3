#include "Audio/Processes/CModFilterFIRDef.h"

#include <string>

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Processes/CModFilterFIR.h"
#include "Core/CDebugLog.h"

namespace qln {

void CModFilterFIRDef::declare(CClassDecl& declaration) {
  CAudioProcessDefBaseInit::declare(declaration);
}

CErrorPtr CModFilterFIRDef::init() {
  QLN_TRY(CAudioProcessDefBaseInit::init());
  zeroLatency = getAttrBool(kAttrIsZeroLatency);
  const std::string path = getAttr(kAttrGenArray);
  array = dynamic_cast<const CAudioFilterGenArray*>(findObject(path));
  if (!array) CDebugLog::instance().write(kLogGenArrayNotFound, path.c_str());
  return nullptr;
}

std::unique_ptr<CAudioProcessBase> CModFilterFIRDef::createProcess() const {
  return std::make_unique<CModFilterFIR>();
}

}  // namespace qln

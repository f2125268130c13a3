/*
 * Resolves the IIR definition's `gen-array` path to a CAudioFilterGenArray and creates a
 * CModFilterIIR process; its declare adds only the base attributes.
 */
#include "Audio/Processes/CModFilterIIRDef.h"

#include <string>

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Processes/CModFilterIIR.h"
#include "Core/CDebugLog.h"

namespace qln {

void CModFilterIIRDef::declare(CClassDecl& declaration) {
  CAudioProcessDefBaseInit::declare(declaration);
}

CErrorPtr CModFilterIIRDef::init() {
  QLN_TRY(CAudioProcessDefBaseInit::init());
  const std::string path = getAttr(kAttrGenArray);
  array = dynamic_cast<const CAudioFilterGenArray*>(findObject(path));
  // A missing array is logged rather than returned as an error, so the modules get null and pass
  // their input.
  if (!array) CDebugLog::instance().write(kLogGenArrayNotFound, path.c_str());
  return nullptr;
}

std::unique_ptr<CAudioProcessBase> CModFilterIIRDef::createProcess() const {
  return std::make_unique<CModFilterIIR>();
}

}  // namespace qln

/*
 * Declares and resolves the `gen-array` attribute that the filter definitions share; init() runs
 * the base initialisation first, then looks the path up once.
 */
#include "Audio/Processes/CModFilterDef.h"

#include <string>

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Core/CDebugLog.h"

namespace qln {

void CModFilterDef::declare(CClassDecl& declaration) {
  CAudioProcessDefBaseInit::declare(declaration);
  declaration.addAttr(kAttrGenArray);
}

CErrorPtr CModFilterDef::init() {
  QLN_TRY(CAudioProcessDefBaseInit::init());
  const std::string path = getAttr(kAttrGenArray);
  array = dynamic_cast<const CAudioFilterGenArray*>(findObject(path));
  // A missing or wrongly typed object leaves the array null and is only logged, so init still
  // succeeds.
  if (!array) CDebugLog::instance().write(kLogGenArrayNotFound, path.c_str());
  return nullptr;
}

}  // namespace qln

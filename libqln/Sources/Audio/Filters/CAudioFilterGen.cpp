/*
 * Registers the generator base class with no attributes of its own, and gives subclasses readType
 * to read their optional `type` attribute as a bounded integer during init.
 */
#include "Audio/Filters/CAudioFilterGen.h"

namespace qln {

void CAudioFilterGen::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addNoAttrs();
}

CErrorPtr CAudioFilterGen::readType(std::int32_t typeCount, const char* invalidTypeMessage,
                                    std::int32_t& type) const {
  const CAttrValue* value = findAttr(kAttrType);
  if (!value) {
    type = 0;
    return nullptr;
  }
  const std::int32_t read = value->asInt();
  // A value counts only when its int form is flagged valid and it lies in 0..typeCount-1: with
  // typeCount 3, "2" passes, while "3" or "x" fails.
  const bool parsed = (value->validForms() & CAttrValue::kIntValid) != 0;
  if (!parsed || read < 0 || read >= typeCount) return QLN_ERROR(invalidTypeMessage, value->str());
  type = read;
  return nullptr;
}

}  // namespace qln

/*
 * Declares a stage's attributes and, at init, resolves its generator and turns `adjust` ^
 * `adjust-pow` into one frequency factor, refusing any factor that is not positive and finite.
 */
#include "Audio/Filters/CAudioFilterSerialGenItem.h"

#include <cmath>

namespace qln {

void CAudioFilterSerialGenItem::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addAttr(kAttrFltGen);
  // Empty reads as 1, as when absent.
  declaration.addAttr(kAttrAdjust, std::string());
  declaration.addAttr(kAttrAdjustPow, std::string());
}

double CAudioFilterSerialGenItem::readFactor(const char* attrName) const {
  return getAttr(attrName).empty() ? 1.0 : getAttrDouble(attrName);
}

CErrorPtr CAudioFilterSerialGenItem::init() {
  QLN_TRY(CObject::init());
  QLN_TRY(target.resolve(*this, kAttrFltGen));
  factor = std::pow(readFactor(kAttrAdjust), readFactor(kAttrAdjustPow));
  // Written as !(factor > 0.0) so that a NaN also fails, e.g. adjust -2 with adjust-pow 0.5.
  if (!(factor > 0.0) || !std::isfinite(factor)) {
    return QLN_ERROR(kMsgInvalidAdjust, getAttr(kAttrAdjust), getAttr(kAttrAdjustPow));
  }
  return nullptr;
}

}  // namespace qln

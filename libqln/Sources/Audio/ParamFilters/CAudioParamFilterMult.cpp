/*
 * Computes one element of the Mult filter and builds the filter with `is-division` read from its
 * definition.
 */
#include "Audio/ParamFilters/CAudioParamFilterMult.h"

namespace qln {

void CAudioParamFilterMultDef::declare(CClassDecl& declaration) {
  CAudioParamFilterDef::declare(declaration);
  declaration.addAttr(kAttrIsDivision, std::string());
}

bool CAudioParamFilterMult::compute(std::int32_t group, std::int32_t element, double& value) const {
  const double first = valueOf(*sources()[0], group, element, kMissingSource);
  const double second = valueOf(*sources()[1], group, element, kMissingSource);
  // Sources 3 and 0.5 give 1.5, or 6 with `is-division`; a missing second source leaves the first
  // unchanged.
  value = isDivision ? first / second : first * second;
  return true;
}

std::unique_ptr<CAudioParamFilter> CAudioParamFilterMultDef::makeFilter() const {
  return std::make_unique<CAudioParamFilterMult>(getAttrBool(kAttrIsDivision));
}

}  // namespace qln

/*
 * Computes one element of the Invert filter from the source's value in the same group and element,
 * and builds the filter with `is-division` read from its definition.
 */
#include "Audio/ParamFilters/CAudioParamFilterInvert.h"

#include "Audio/Converters/CAudioParamConverter.h"

namespace qln {

void CAudioParamFilterInvertDef::declare(CClassDecl& declaration) {
  CAudioParamFilterDef::declare(declaration);
  declaration.addAttr(kAttrIsDivision, std::string());
}

namespace {

// The whole normalised range, turned around.
constexpr double kFullNorm = 1.0;

}  // namespace

bool CAudioParamFilterInvert::compute(std::int32_t group, std::int32_t element,
                                      double& value) const {
  const CAudioParam& source = *sources().front();
  const double current = source.value(group, element);
  if (isDivision) {
    value = 1.0 / current;
    return true;
  }
  const CAudioParamInfo* info = source.info();
  // Without a converter on the source's first element, no value is computed and false is returned.
  if (!info || info->elements.empty() || !info->elements.front().converter) return false;
  const CAudioParamConverter& converter = *info->elements.front().converter;
  // Mirrors in normalised space: a value at norm 0.25 becomes the value at norm 0.75, through
  // element 0's converter whatever the element.
  value = converter.normToValue(*info, 0, kFullNorm - converter.valueToNorm(*info, 0, current));
  return true;
}

std::unique_ptr<CAudioParamFilter> CAudioParamFilterInvertDef::makeFilter() const {
  return std::make_unique<CAudioParamFilterInvert>(getAttrBool(kAttrIsDivision));
}

}  // namespace qln

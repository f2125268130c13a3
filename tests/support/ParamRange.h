#pragma once

#include "Audio/CAudioParamInfo.h"

namespace qln::test {

// A one-element parameter with the range min..max.
inline CAudioParamInfo rangeInfo(double min, double max) {
  CAudioParamInfo info;
  CAudioParamElementInfo element;
  element.min = min;
  element.max = max;
  info.elements.push_back(element);
  return info;
}

}  // namespace qln::test

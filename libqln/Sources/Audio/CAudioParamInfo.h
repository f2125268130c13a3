#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qln {

class CAudioParamConverter;

// How a parameter's values are stored: float values are real values; string
// and raw values are indices of items in the parameter's data table.
enum class CAudioParamDataType : std::int32_t {
  kFloat = 0,
  kString = 1,
  kRaw = 2,
};

// What the converters and the storage know of one element of a parameter.
struct CAudioParamElementInfo {
  // The object path the definition names ("shared::audio.paramcvt.gain").
  std::string converterName;
  // Resolved from converterName; not owned (converters live in the shared tree).
  const CAudioParamConverter* converter = nullptr;
  // The element's range in real values; min may exceed max (a reversed range).
  double min = 0.0;
  double max = 1.0;
};

// The information block of a parameter definition: layout, flags, names,
// per-element converters and ranges, state names and switch values. Filled
// by the definition's initialisation and shared, read-only, by every live
// parameter of that definition and by the converters. [any thread] to read.
struct CAudioParamInfo {
  std::int32_t elementSize = 1;
  CAudioParamDataType dataType = CAudioParamDataType::kFloat;
  bool isSingleGroup = false;
  bool isSingleElement = false;
  bool isGlobal = false;
  bool isStorable = false;
  bool isPersistent = false;
  std::string visualName;
  std::string name;
  std::string registryName;
  // One entry per value of an element (elementSize entries).
  std::vector<CAudioParamElementInfo> elements;
  // Parallel lists: state k has long name stateLongNames[k], short name stateShortNames[k].
  std::vector<std::string> stateLongNames;
  std::vector<std::string> stateShortNames;
  // Parallel lists; only the first pair takes part in conversions.
  std::vector<double> switchValues;
  std::vector<std::string> switchNames;
};

}  // namespace qln

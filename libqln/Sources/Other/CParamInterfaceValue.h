#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamInfo.h"
#include "Core/CError.h"

namespace qln {

class CAudioParam;
class CAudioParamGuard;
class CAudioParamStorage;
class CInputStream;
class COutputStream;

// The value record of the parameter interface: some elements of one group of
// a parameter, with the parameter's layout so that a receiver can tell
// whether the record fits the parameter it is meant for.
//
// Record (int32 little-endian unless noted): data type, element size,
// single-group flag, single-element flag (these four are the record's type
// fields), group, first element, element count, change flags
// (CAudioParamChange::kWholeList); then, for float data, element count times
// element size doubles; for string and raw data one data item body per
// element (a stream string, or a u32 byte count and the bytes).
//
// A value type; for string and raw data the values are indices into `table`.
struct CParamInterfaceValue {
  // The first element of the record that stands for the parameter as a
  // whole: it carries no values and announces that per-element records
  // replacing everything the receiver held will follow.
  static constexpr std::int32_t kWholeParam = 9999;

  static constexpr const char* kMsgInvalidRecord =
      "@qlnstr_CParamInterfaceValue_read_InvalidRecord Invalid value record (esize=%1, "
      "dtype=%2, count=%3).";

  CAudioParamDataType dataType = CAudioParamDataType::kFloat;
  std::int32_t elementSize = 1;
  bool isSingleGroup = false;
  bool isSingleElement = false;
  std::int32_t group = 0;
  std::int32_t firstElement = 0;
  std::int32_t elementCount = 0;
  std::uint8_t flags = 0;
  // elementCount * elementSize values, element after element.
  std::vector<double> values;
  CAudioParamData table;

  // An empty record with the layout of `info`.
  static CParamInterfaceValue withLayoutOf(const CAudioParamInfo& info);
  // The record of what `change` wrote. [under the parameter's lock]
  static CParamInterfaceValue ofChange(const CAudioParamInfo& info,
                                       const CAudioParamChange& change);
  // Element `element` of `group` as `storage` holds it; an element the group
  // does not have reads as zero (float) or as an empty item.
  static CParamInterfaceValue ofElement(const CAudioParamInfo& info,
                                        const CAudioParamStorage& storage, std::int32_t group,
                                        std::int32_t element);
  // The record that announces the whole parameter (kWholeParam).
  static CParamInterfaceValue ofWholeParam(const CAudioParamInfo& info);
  // Float values for `values.size() / elementSize` elements from `first` on.
  static CParamInterfaceValue ofFloats(const CAudioParamInfo& info, std::int32_t group,
                                       std::int32_t first, std::vector<double> floats);
  // One string per element from `first` on.
  static CParamInterfaceValue ofStrings(const CAudioParamInfo& info, std::int32_t group,
                                        std::int32_t first, const std::vector<std::string>& texts);

  // Whether the four type fields match the parameter's.
  bool hasLayoutOf(const CAudioParamInfo& info) const;
  // Value `index` of the k-th element of the record (float data).
  double value(std::int32_t k, std::int32_t index = 0) const;
  // The string of the k-th element (string data); empty when there is none.
  std::string text(std::int32_t k) const;

  CErrorPtr write(COutputStream& stream) const;
  // Replaces this record only when a whole, well-formed record was read.
  CErrorPtr read(CInputStream& stream);
  // Writes the record's elements into `param` as one change from `source`.
  CErrorPtr applyTo(CAudioParam& param, CObject* source, CAudioParamGuard& guard) const;
};

}  // namespace qln

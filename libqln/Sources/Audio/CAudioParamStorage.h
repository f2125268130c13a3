#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Audio/CAudioParamData.h"
#include "Core/CError.h"

namespace qln {

class CInputStream;
class COutputStream;
struct CAudioParamChange;
struct CAudioParamInfo;
enum class CAudioParamDataType : std::int32_t;

// The values of a parameter, or of a definition's defaults: per group a list
// of elements of elementSize doubles each, element after element. String and
// raw values are indices into the storage's own data table.
//
// The default element array fills elements that a group lacks (reads past
// the end, and new elements created by a change). It lives in the same data
// table as the groups, so its string and raw items hold references like any
// value. The reserved group CAudioParamChange::kReservedGroup addresses it.
//
// Not synchronised: the owner guards it (a live parameter under its lock; a
// definition's defaults are read-only after initialisation).
class CAudioParamStorage {
 public:
  static constexpr std::uint32_t kVersion = 1;

  static constexpr const char* kMsgVersionError =
      "@qlnstr_CAudioParamStorage_load_VersionError Unsupported data set version %1.";
  static constexpr const char* kMsgFormatError =
      "@qlnstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=%1, "
      "dtype=%2; should be: esize=%3, dtype=%4).";
  static constexpr const char* kMsgIndexError =
      "@qlnstr_CAudioParamStorage_load_IndexError Data item index %1 is not in the record's "
      "data table.";
  static constexpr const char* kMsgNoElements =
      "@qlnstr_CAudioParamStorage_parseDefValues_NoElements Not enough default elements at pos "
      "%1.";
  static constexpr const char* kMsgDefValuesError =
      "@qlnstr_CAudioParamStorage_parseDefValues_Error Default values parsing error.";

  // Separators of the default values text.
  static constexpr char kGroupSeparator = ';';
  static constexpr char kElementSeparator = ',';
  static constexpr char kValueSeparator = ' ';

  CAudioParamStorage();
  ~CAudioParamStorage();
  CAudioParamStorage(const CAudioParamStorage& other);
  CAudioParamStorage& operator=(const CAudioParamStorage& other);
  CAudioParamStorage(CAudioParamStorage&&) noexcept;
  CAudioParamStorage& operator=(CAudioParamStorage&&) noexcept;

  // Sets the layout and empties the storage.
  void setLayout(std::int32_t newElementSize, CAudioParamDataType newDataType,
                 bool newIsSingleGroup, bool newIsSingleElement);

  std::int32_t elementSize() const { return valuesPerElement; }
  CAudioParamDataType dataType() const { return type; }
  bool isFloat() const;
  bool isSingleGroup() const { return singleGroup; }
  bool isSingleElement() const { return singleElement; }

  std::int32_t groupCount() const { return static_cast<std::int32_t>(groups.size()); }
  // Elements of `group`; 0 for a group that does not exist. The reserved
  // group answers for the default element array.
  std::int32_t elementCount(std::int32_t group) const;
  std::int32_t defaultElementCount() const;
  const CAudioParamData& data() const { return table; }

  // Value `index` of element `element` of `group`. A missing element reads
  // the default element of the same number, or else default element 0; 0.0
  // when there are no defaults either.
  double value(std::int32_t group, std::int32_t element, std::int32_t index) const;
  // The values of `count` elements from `first` on, with the fallback of value().
  void readElements(std::int32_t group, std::int32_t first, std::int32_t count,
                    std::vector<double>& out) const;
  // The default element for element `element`: its own when there is one,
  // else default element 0. Null when there are no default elements.
  const double* defaultElementFor(std::int32_t element) const;

  // Writes a change: grows the group list and the group's element list as
  // needed, maps string and raw values from the change's table into this
  // table and releases the items it replaces. A change to the reserved group
  // writes the default element array. Gaps before the change's first element
  // are filled from the default element array.
  void write(const CAudioParamChange& change);
  // Shrinks (releasing the items of the dropped groups) or grows by empty groups.
  void setGroupCount(std::int32_t count);
  // The default element array becomes a copy of group 0.
  void rebuildDefaultElements();

  // Parses a definition's default values (see kGroupSeparator and friends):
  // float values through the element's converter, strings as they stand, raw
  // values as empty blocks. Replaces the groups and rebuilds the default
  // element array only when the whole text was read.
  CErrorPtr parseDefValues(std::string_view text, const CAudioParamInfo& info);

  // The storage record for all groups (`group` -1) or the one group.
  CErrorPtr save(COutputStream& stream, std::int32_t group) const;
  // Reads a storage record of this storage's layout. The whole record is read
  // and checked before anything is replaced; the default element array stays.
  CErrorPtr load(CInputStream& stream);

 private:
  struct CRecordGroups;

  std::vector<double>* target(std::int32_t group);
  const std::vector<double>* source(std::int32_t group) const;
  void mapValues(const CAudioParamChange& change, std::vector<double>& mapped);
  void releaseValues(const std::vector<double>& values);
  void retainValues(const std::vector<double>& values);
  CErrorPtr readRecord(CInputStream& stream, CRecordGroups& record) const;

  std::int32_t valuesPerElement = 1;
  CAudioParamDataType type;
  bool singleGroup = false;
  bool singleElement = false;
  CAudioParamData table;
  std::vector<std::vector<double>> groups;
  std::vector<double> defaultElements;
};

}  // namespace qln

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioParamStorage.h"
#include "Core/CError.h"

namespace qln {

class CAudioParamConverter;
class CInputStream;
class CObject;
class COutputStream;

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
// per-element converters and ranges, state names, switch values and the
// default values. Filled by the definition's initialisation and shared,
// read-only, by every live parameter of that definition and by the
// converters. [any thread] to read once initialised.
struct CAudioParamInfo {
  static constexpr std::uint32_t kVersion = 1;
  // Range of every element of string and raw parameters: 0 to 2^23.
  static constexpr double kNonFloatMax = 8388608.0;
  // Separators of the state names list ("long|short;long|short").
  static constexpr char kStateSeparator = ';';
  static constexpr char kStateNameSeparator = '|';
  // A state names text naming an application-data item begins so ("@name",
  // "@/path"); the item is looked up as CAppDataItem says.
  static constexpr char kStateReferenceMark = '@';
  static constexpr char kSwitchSeparator = ',';
  static constexpr char kMinMaxSeparator = ' ';

  static constexpr const char* kMsgConverterNotFound =
      "@qlnstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter converter "
      "'%1' not found.";
  static constexpr const char* kMsgNotEnoughConverters =
      "@qlnstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters "
      "defined %1 (should be %2).";
  static constexpr const char* kMsgNotEnoughMin =
      "@qlnstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMin Not enough minimum values defined "
      "%1 (should be %2).";
  static constexpr const char* kMsgNotEnoughMax =
      "@qlnstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMax Not enough maximum values defined "
      "%1 (should be %2).";
  static constexpr const char* kMsgZero =
      "@qlnstr_CAudioParamInfo_parseMinMaxValues_Zero Zero default min-max values difference "
      "detected in element %1.";
  static constexpr const char* kMsgNoData =
      "@qlnstr_CAudioParamInfo_parseStateNames_NoData No state names data available in '%1'.";
  static constexpr const char* kMsgVersionError =
      "@qlnstr_CAudioParamInfo_load_VersionError Unsupported data set version %1.";
  static constexpr const char* kMsgInvalidLayout =
      "@qlnstr_CAudioParamInfo_load_InvalidLayout Invalid element size %1 or data type %2.";
  static constexpr const char* kMsgStoredNotFinite =
      "@qlnstr_CAudioParamInfo_checkStored_NotFinite Stored value %1 of parameter '%2' (group %3, "
      "element %4) is not a finite number.";
  static constexpr const char* kMsgStoredOutOfRange =
      "@qlnstr_CAudioParamInfo_checkStored_OutOfRange Stored value %1 of parameter '%2' (group "
      "%3, element %4) is outside its range %5..%6.";
  static constexpr const char* kMsgStoredNotWhole =
      "@qlnstr_CAudioParamInfo_checkStored_NotWhole Stored value %1 of parameter '%2' (group %3, "
      "element %4) is not a whole step.";
  // A stored value may lie this fraction of its element's span outside the
  // range: the converters' own round trips (normalised 1.0 through a log
  // mapping) can land an ulp past an end.
  static constexpr double kStoredRangeTolerance = 1e-9;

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
  // The definition's default values; its layout follows the fields above.
  CAudioParamStorage defaults;

  // Resolves each element's converterName as an object path seen from
  // `resolver`; names that are empty are skipped, so fewer converters than
  // elementSize fail with kMsgNotEnoughConverters.
  CErrorPtr parseConverterNames(CObject& resolver);
  // Per element minimum and maximum real values from texts in the elements'
  // converter units (split at blanks). Non-float data takes 0..kNonFloatMax.
  CErrorPtr parseMinMaxValues(std::string_view minText, std::string_view maxText);
  // A list ("long|short;...") or a reference ("@name", "@/name") to an
  // application-data item holding a u32 version and a bank record, declared
  // where `owner` finds it (CAppDataItem).
  CErrorPtr parseStateNames(CObject& owner, std::string_view text);
  // Comma-separated plain numbers, and names padded to their count.
  void parseSwitches(std::string_view valuesText, std::string_view namesText);
  // Sets the default storage's layout from the fields above and empties it.
  void resetDefaultsLayout();

  // Refuses stored float values that are not finite, lie outside their
  // element's range or, for discrete converters (enumerations), are not
  // whole numbers. String and raw indices are checked when read. [any thread]
  CErrorPtr checkStored(const CAudioParamStorage& stored) const;

  // The parameter information record.
  CErrorPtr save(COutputStream& stream) const;
  // Reads a parameter information record, resolves its converters from
  // `resolver` and rebuilds the default element array; replaces this block
  // only when all of it succeeded.
  CErrorPtr load(CInputStream& stream, CObject& resolver);

 private:
  CErrorPtr checkStoredValue(const CAudioParamElementInfo& range, double value, std::int32_t group,
                             std::int32_t element) const;
};

}  // namespace qln

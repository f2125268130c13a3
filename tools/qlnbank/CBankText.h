#pragma once

#include <string>
#include <string_view>

#include "Core/CError.h"

namespace qln {

class CAudioPresetBank;
class CBankDefinitions;

// Preset banks as XML text, turned into banks by the parameters' own
// definitions, converters, storage and preset records:
//
//   <bank name="Bank" definitions="audio.modMain.">
//     <preset name="222l:Dense Lows">
//       <float key="modEmberline.em-gain">13.29, 24</float>
//       <float key="modEmberline.koren-model">0</float>
//       <string key="preset-name">Dense Lows</string>
//     </preset>
//   </bank>
//
// A key is the parameter's stored name in its registry; its definition is
// the bank's `definitions` prefix followed by the key. A <float> value is
// written in display units (decibels, state indices) and converted by the
// converter of the definition's element; elements are separated by ",", and
// the values of one element by blanks when the definition's element size is
// above one. With real="true" the values are the stored real values
// themselves, read exactly, for figures given as exact factors. A value
// outside the definition's range is refused rather than clamped. Each entry
// saves group 0 only.
class CBankText {
 public:
  static constexpr const char* kRootElement = "bank";
  static constexpr const char* kPresetElement = "preset";
  static constexpr const char* kFloatElement = "float";
  static constexpr const char* kStringElement = "string";
  static constexpr const char* kAttrName = "name";
  static constexpr const char* kAttrKey = "key";
  static constexpr const char* kAttrDefinitions = "definitions";
  static constexpr const char* kAttrReal = "real";
  static constexpr const char* kTrue = "true";
  static constexpr char kElementSeparator = ',';
  static constexpr char kValueSeparator = ' ';

  static constexpr const char* kMsgSyntax =
      "@qlnstr_CBankText_compile_Syntax Bank text '%1' is not well-formed XML: %2 at offset %3.";
  static constexpr const char* kMsgRoot =
      "@qlnstr_CBankText_compile_Root Bank text '%1' must have one root element <bank>.";
  static constexpr const char* kMsgElement =
      "@qlnstr_CBankText_compile_Element Unexpected element <%1> in bank text '%2'.";
  static constexpr const char* kMsgNumber =
      "@qlnstr_CBankText_compile_Number Value '%1' of '%2' in preset '%3' is not a number.";
  static constexpr const char* kMsgRange =
      "@qlnstr_CBankText_compile_Range Value '%1' of '%2' in preset '%3' is outside the "
      "parameter's range.";
  static constexpr const char* kMsgValueCount =
      "@qlnstr_CBankText_compile_ValueCount An element of '%1' in preset '%2' needs %3 values.";
  static constexpr const char* kMsgDataType =
      "@qlnstr_CBankText_compile_DataType Entry '%1' in preset '%2' does not match its "
      "definition's data type.";
  static constexpr const char* kMsgKey =
      "@qlnstr_CBankText_compile_Key Preset '%1' has an entry without a key, or a key twice.";

  // The bank that `text` describes, replacing `bank` only on success.
  static CErrorPtr compile(std::string_view text, std::string_view sourceName,
                           const CBankDefinitions& definitions, CAudioPresetBank& bank);
  // Readable text of a bank: its name, and per preset its name and every
  // entry's values in display units (precise display), with unit labels.
  static CErrorPtr print(const CAudioPresetBank& bank, const CBankDefinitions& definitions,
                         std::string& text);
};

}  // namespace qln

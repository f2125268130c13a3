#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/Converters/CAudioParamConverter.h"

namespace qln {

// Enumerations (tag audio:cvt-enum): real values are whole numbers, each
// state shown by its name. Names come from the converter's own `state-names`
// ("long|short" or "name" entries separated by ";") and otherwise from the
// parameter's state names; a state beyond both lists reads "Reserve".
// With `is-boolean`, "true"/"false" and "1"/"0" read as 1 and 0.
// Threads: `is-boolean` and `state-names` change the converter; set them
// while the tree is built [host main thread], before any conversion. The
// conversions are then [any thread].
class CAudioParamConverterEnum : public CAudioParamConverter {
 public:
  static constexpr const char* kTag = "audio:cvt-enum";
  static constexpr const char* kAttrIsBoolean = "is-boolean";
  static constexpr const char* kAttrStateNames = "state-names";
  static constexpr char kStateSeparator = ';';
  static constexpr char kLongShortSeparator = '|';
  static constexpr const char* kReserveName = "Reserve";
  static constexpr const char* kReserveCompactName = "Rsv";
  static constexpr const char* kBooleanFalse = "false";
  static constexpr const char* kBooleanTrue = "true";
  static constexpr const char* kBooleanFalseDigit = "0";
  static constexpr const char* kBooleanTrueDigit = "1";
  // Compact texts show the first characters of the short name.
  static constexpr std::size_t kCompactNameLength = 3;
  // Typed texts match a short name on their first characters.
  static constexpr std::size_t kShortNameMatchLength = 7;

  // Declares the converter's attributes, `is-boolean` and `state-names` with handlers.
  static void declare(CClassDecl& declaration);

  // A whole number, else a state name counted from round(min); round(min)
  // when neither; clamped into the range.
  double textToValue(const CAudioParamInfo& info, std::int32_t element, std::string_view text,
                     bool* parsed) const override;
  // A whole number, else a state name counted from 0; 0 when neither.
  double textToValueRaw(const CAudioParamInfo& info, std::int32_t element, std::string_view text,
                        bool* parsed) const override;
  // The long name; the short name in kDisplayShortName; its first three
  // characters in kDisplayCompact; round(value) when there are no names.
  void valueToText(std::string& text, const CAudioParamInfo& info, std::int32_t element,
                   double value, const CAudioParamData* data, int mode) const override;
  // round(min + (max - min) * norm).
  double normToValue(const CAudioParamInfo& info, std::int32_t element, double norm) const override;

  // The handler of `is-boolean`: "true" sets it.
  virtual CErrorPtr setBoolean(std::string_view value);
  // The handler of `state-names`: rebuilds both name lists.
  virtual CErrorPtr setStateNames(std::string_view value);

  bool isBoolean() const { return booleanNames; }
  const std::vector<std::string>& longNames() const { return ownLongNames; }
  const std::vector<std::string>& shortNames() const { return ownShortNames; }

 private:
  // base + the index of the first name `text` matches, or the boolean value.
  std::optional<double> findName(const CAudioParamInfo& info, std::string_view text,
                                 double base) const;
  std::optional<double> valueOf(const CAudioParamInfo& info, std::int32_t element,
                                std::string_view text, double base) const;

  bool booleanNames = false;
  std::vector<std::string> ownLongNames;
  std::vector<std::string> ownShortNames;
};

}  // namespace qln

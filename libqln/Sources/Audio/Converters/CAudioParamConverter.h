#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/CObject.h"

namespace qln {

class CAudioParamData;
struct CAudioParamElementInfo;
struct CAudioParamInfo;

// Translates one element of a parameter between its four forms: the real
// value the storage holds (physical units), the normalised value 0..1 of
// knobs and host automation, the plain value in display units and the text
// of readouts. A converter holds no per-parameter state: every operation
// gets the parameter's information block and the element index, so one
// shared converter serves every parameter that names it.
//
// Threads: attributes are read while the tree is built [host main thread];
// the conversions are const and touch nothing shared, so [any thread] may
// call them at once (the host's automation thread, the editor thread). The
// audio thread has no use for them.
class CAudioParamConverter : public CObject {
 public:
  static constexpr const char* kAttrLabel = "label";
  static constexpr const char* kAttrIsDiscrete = "is-discrete";

  // What valueToText is asked for; converters that do not name a mode treat
  // it as kDisplayNormal.
  enum CDisplayMode : int {
    kDisplayNormal = 0,
    // Narrow readouts and host displays with few characters.
    kDisplayCompact = 1,
    // The short state name (the host's display of externalised parameters).
    kDisplayShortName = 2,
    // More decimals.
    kDisplayPrecise = 3,
  };

  // Reads `label` and `is-discrete`.
  static void declare(CClassDecl& declaration);
  CErrorPtr initChilds() override;

  // The real value a text stands for, clamped into the element's range.
  // `parsed` (may be null) tells whether the text was read or the fallback
  // (the range minimum) was used.
  virtual double textToValue(const CAudioParamInfo& info, std::int32_t element,
                             std::string_view text, bool* parsed) const;
  // As textToValue, unclamped; the fallback is 0.0. Definitions write their
  // ranges in display units and read them through here.
  virtual double textToValueRaw(const CAudioParamInfo& info, std::int32_t element,
                                std::string_view text, bool* parsed) const;
  // Replaces `text` by the text of `value`. `data` is the parameter's data
  // table (string parameters; may be null); `mode` a CDisplayMode. The
  // unit label is never appended.
  virtual void valueToText(std::string& text, const CAudioParamInfo& info, std::int32_t element,
                           double value, const CAudioParamData* data, int mode) const = 0;
  // Linear over the element's range by default.
  virtual double normToValue(const CAudioParamInfo& info, std::int32_t element, double norm) const;
  virtual double valueToNorm(const CAudioParamInfo& info, std::int32_t element, double value) const;
  // The plain value is the real value by default.
  virtual double normToPlain(const CAudioParamInfo& info, std::int32_t element, double norm) const;
  // Clamps the plain value into the element's range first.
  virtual double plainToNorm(const CAudioParamInfo& info, std::int32_t element, double plain) const;

  // The unit shown beside the value by readouts.
  const std::string& label() const { return unitLabel; }
  // Whether the values are discrete steps.
  bool isDiscrete() const { return discrete; }

 protected:
  // Element `element` of `info`; a neutral 0..1 element when there is none.
  static const CAudioParamElementInfo& elementOf(const CAudioParamInfo& info, std::int32_t element);
  // `value` clamped into the range spanned by min and max, in either order.
  static double clampToRange(const CAudioParamInfo& info, std::int32_t element, double value);
  // The first switch value when the text is the first switch name.
  static std::optional<double> switchValueOf(const CAudioParamInfo& info, std::string_view text);
  // The first switch name when `value` lies within the switch tolerance of
  // the first switch value; null otherwise.
  static const std::string* switchNameOf(const CAudioParamInfo& info, double value);
  // Reads a `decimals` attribute: absent or empty gives 0, anything but a
  // whole number in 0..CNumberText::kMaxDecimals fails with `invalidMessage`
  // (%1 the attribute text).
  CErrorPtr readDecimals(std::string_view attrName, const char* invalidMessage,
                         int& decimals) const;
  // Stores `value` through the optional "parsed" out-flag.
  static void setParsed(bool* parsed, bool value);
  // Parses a number from typed text and reports through `parsed` whether it was one.
  static std::optional<double> parseNumber(std::string_view text, bool* parsed);

 private:
  std::string unitLabel;
  bool discrete = false;
};

}  // namespace qln

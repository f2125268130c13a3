#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/CObject.h"

namespace qln {

class CAudioParam;
class CAudioParamConverter;
struct CAudioParamInfo;

// One parameter element the host sees under a short name (tag
// "audio:ext-param"): `param-name` (the parameter's full path) found through
// the collector at `param-collector`, its `group` and `element-index`, and
// `ext-name`, 1 to kMaxExtNameLength characters. The host binding converts
// through the converter of value 0 of the parameter's definition.
class CAudioExtParam : public CObject {
 public:
  static constexpr const char* kTag = "audio:ext-param";
  static constexpr const char* kAttrParamCollector = "param-collector";
  static constexpr const char* kAttrParamName = "param-name";
  static constexpr const char* kAttrGroup = "group";
  static constexpr const char* kAttrElementIndex = "element-index";
  static constexpr const char* kAttrExtName = "ext-name";
  static constexpr std::size_t kMaxExtNameLength = 7;
  // textToNormalized without a definition.
  static constexpr double kNormalizedWithoutDefinition = 0.5;

  static constexpr const char* kMsgLongName =
      "@qlnstr_CAudioExtParam_attrExtName_LongName Externalized parameter name '%1' is too long";

  static void declare(CClassDecl& declaration);

  // Checks `ext-name` (kMsgLongName when empty or too long), then finds the
  // collector and the parameter.
  CErrorPtr init() override;

  const std::string& extName() const { return hostName; }
  std::int32_t group() const { return groupIndex; }
  std::int32_t element() const { return elementIndex; }
  CAudioParam* param() const { return target; }

  // Clamps `normalized` into 0..1, keeps it and writes its real value to
  // (group, element), missing elements filled from the defaults in the same
  // change; NaN changes nothing. Allocates nothing beyond the change path
  // itself. [any thread, not the audio thread]
  CErrorPtr setNormalized(double normalized);
  // The normalised value the parameter holds now, whoever set it; the
  // default's without a definition. [any thread, not the audio thread]
  double currentNormalized() const;
  // The value last given to setNormalized, clamped. [any thread]
  double normalized() const { return lastNormalized.load(std::memory_order_relaxed); }
  // The normalised value of a typed text; text that cannot be read stands
  // for the element's default value. [any thread, not the audio thread]
  double textToNormalized(std::string_view text) const;
  // The normalised value of a typed text; nothing when the text does not
  // read (or the parameter has no definition). [any thread, not the audio thread]
  std::optional<double> readNormalized(std::string_view text) const;
  // The short display text of a normalised value; values outside 0..1 count
  // as 0. [any thread, not the audio thread]
  std::string normalizedToText(double normalized) const;
  // The plain value in display units (dB, a state's number) of a normalised
  // value, and back, clamped into the range; the normalised value itself
  // without a definition. [any thread, not the audio thread]
  double normalizedToPlain(double normalized) const;
  double plainToNormalized(double plain) const;
  // The converter's unit label and whether its values are discrete steps;
  // empty and false without a definition. [any thread]
  std::string unitLabel() const;
  bool isDiscrete() const;
  // The visual name of the parameter's definition. [any thread]
  std::string visualName() const;

 private:
  // Elements with more values than this are written through a heap buffer.
  static constexpr std::size_t kInlineValues = 16;

  // The definition's information block with the converter of value 0, or
  // false when either is missing.
  bool converterOf(const CAudioParamInfo*& info, const CAudioParamConverter*& converter) const;
  double defaultValue() const;

  std::string hostName;
  std::int32_t groupIndex = 0;
  std::int32_t elementIndex = 0;
  CAudioParam* target = nullptr;
  std::atomic<double> lastNormalized{0.0};
};

}  // namespace qln

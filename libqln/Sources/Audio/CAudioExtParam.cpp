/*
 * Binds a host-facing parameter to one value of a plug-in parameter and converts between the
 * host's 0..1 range and that value. init checks the external name, finds the collector and the
 * named parameter, and records the group and element. Each later conversion takes the converter of
 * value 0 of the target's first element through converterOf, with a fallback result when there is
 * none. setNormalized builds a one-element change that keeps the element's other values and
 * applies it to the target. Text reading and writing go through the same converter.
 */
#include "Audio/CAudioExtParam.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/Converters/CAudioParamConverter.h"

namespace qln {

namespace {

constexpr double kNormMin = 0.0;
constexpr double kNormMax = 1.0;
// Every conversion goes through the converter of value 0 of an element.
constexpr std::int32_t kValueIndex = 0;

}  // namespace

void CAudioExtParam::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  // Integers read 0 when absent.
  const std::string zero = "0";
  declaration.addAttrs({kAttrParamCollector, kAttrParamName, kAttrExtName});
  declaration.addAttr(kAttrGroup, zero);
  declaration.addAttr(kAttrElementIndex, zero);
}

CErrorPtr CAudioExtParam::init() {
  QLN_TRY(CObject::init());
  const std::string name = getAttr(kAttrExtName);
  const std::size_t characters = getAttrText(kAttrExtName).size();
  // An empty name, or one longer than kMaxExtNameLength, is refused before any lookup.
  if (characters == 0 || characters > kMaxExtNameLength) return QLN_ERROR(kMsgLongName, name);
  CAudioParamCollector* collector = nullptr;
  QLN_TRY(findObjectByAttr(kAttrParamCollector, collector));
  CAudioParam* found = nullptr;
  QLN_TRY(collector->findParam(getAttr(kAttrParamName), {}, found));
  hostName = name;
  groupIndex = getAttrInt(kAttrGroup);
  elementIndex = getAttrInt(kAttrElementIndex);
  // Fields are set only after every lookup has succeeded, so a failed init leaves them as they
  // were.
  target = found;
  return nullptr;
}

bool CAudioExtParam::converterOf(const CAudioParamInfo*& info,
                                 const CAudioParamConverter*& converter) const {
  info = target ? target->info() : nullptr;
  // Without a target, info or elements the result is false, and each caller then uses its own
  // fallback.
  if (!info || info->elements.empty()) return false;
  // Only the first element's converter is used, whatever elementIndex is.
  converter = info->elements.front().converter;
  return converter != nullptr;
}

double CAudioExtParam::currentNormalized() const {
  const CAudioParamInfo* info = nullptr;
  const CAudioParamConverter* converter = nullptr;
  if (!converterOf(info, converter)) return kNormalizedWithoutDefinition;
  return converter->valueToNorm(*info, kValueIndex,
                                target->value(groupIndex, elementIndex, kValueIndex));
}

CErrorPtr CAudioExtParam::setNormalized(double normalized) {
  // NaN has no side to be clamped to: the value stays, so that no state the
  // plug-in saves holds one.
  if (std::isnan(normalized)) return nullptr;
  const double clamped = std::clamp(normalized, kNormMin, kNormMax);
  // The clamped value is stored even when no converter exists; for example, 1.7 is stored as 1.0.
  lastNormalized.store(clamped, std::memory_order_relaxed);
  const CAudioParamInfo* info = nullptr;
  const CAudioParamConverter* converter = nullptr;
  // Without a converter nothing is applied, but lastNormalized has already changed.
  if (!converterOf(info, converter)) return nullptr;

  CAudioParamChange change;
  change.group = groupIndex;
  change.firstElement = elementIndex;
  change.elementCount = 1;
  change.elementSize = info->elementSize;
  change.source = this;
  const auto size = static_cast<std::size_t>(info->elementSize);
  std::array<double, kInlineValues> inlineValues{};
  // An element of up to kInlineValues values uses the stack array; a wider one gets a vector of
  // its own size.
  std::vector<double> wideValues(size > kInlineValues ? size : 0);
  double* values = size > kInlineValues ? wideValues.data() : inlineValues.data();
  // The element's other values stay as they are.
  for (std::size_t index = 1; index < size; ++index) {
    values[index] = target->value(groupIndex, elementIndex, static_cast<std::int32_t>(index));
  }
  values[kValueIndex] = converter->normToValue(*info, kValueIndex, clamped);
  change.values = values;
  // An error from applyChange goes back to the caller, with lastNormalized already updated.
  QLN_TRY(target->applyChange(change));
  return nullptr;
}

// The live default element array, which reads the element's own default or
// else default element 0.
double CAudioExtParam::defaultValue() const {
  return target->value(CAudioParamChange::kReservedGroup, elementIndex, kValueIndex);
}

double CAudioExtParam::textToNormalized(std::string_view text) const {
  const CAudioParamInfo* info = nullptr;
  const CAudioParamConverter* converter = nullptr;
  if (!converterOf(info, converter)) return kNormalizedWithoutDefinition;
  // Readable text gives its own normalised value. Anything else gives the normalised default,
  // unlike readNormalized, which gives nothing.
  if (const std::optional<double> read = readNormalized(text)) return *read;
  return converter->valueToNorm(*info, kValueIndex, defaultValue());
}

std::optional<double> CAudioExtParam::readNormalized(std::string_view text) const {
  const CAudioParamInfo* info = nullptr;
  const CAudioParamConverter* converter = nullptr;
  if (!converterOf(info, converter)) return std::nullopt;
  bool parsed = false;
  const double value = converter->textToValue(*info, kValueIndex, text, &parsed);
  // The value the converter returned is dropped when parsing failed.
  if (!parsed) return std::nullopt;
  return converter->valueToNorm(*info, kValueIndex, value);
}

std::string CAudioExtParam::normalizedToText(double normalized) const {
  const CAudioParamInfo* info = nullptr;
  const CAudioParamConverter* converter = nullptr;
  std::string text;
  if (!converterOf(info, converter)) return text;
  // NaN fails both comparisons, so NaN and out-of-range values both show the text of the minimum.
  const bool inRange = normalized >= kNormMin && normalized <= kNormMax;
  const double value = converter->normToValue(*info, kValueIndex, inRange ? normalized : kNormMin);
  converter->valueToText(text, *info, kValueIndex, value, nullptr,
                         CAudioParamConverter::kDisplayShortName);
  return text;
}

double CAudioExtParam::normalizedToPlain(double normalized) const {
  const CAudioParamInfo* info = nullptr;
  const CAudioParamConverter* converter = nullptr;
  // Without a converter the input comes back unclamped, unlike plainToNormalized, which clamps.
  if (!converterOf(info, converter)) return normalized;
  return converter->normToPlain(*info, kValueIndex, std::clamp(normalized, kNormMin, kNormMax));
}

double CAudioExtParam::plainToNormalized(double plain) const {
  const CAudioParamInfo* info = nullptr;
  const CAudioParamConverter* converter = nullptr;
  if (!converterOf(info, converter)) return std::clamp(plain, kNormMin, kNormMax);
  // The result is clamped, so a plain value outside the range maps to 0 or 1.
  return std::clamp(converter->plainToNorm(*info, kValueIndex, plain), kNormMin, kNormMax);
}

std::string CAudioExtParam::unitLabel() const {
  const CAudioParamInfo* info = nullptr;
  const CAudioParamConverter* converter = nullptr;
  // Without a converter the label is empty.
  return converterOf(info, converter) ? converter->label() : std::string();
}

bool CAudioExtParam::isDiscrete() const {
  const CAudioParamInfo* info = nullptr;
  const CAudioParamConverter* converter = nullptr;
  // Without a converter the parameter counts as continuous.
  return converterOf(info, converter) && converter->isDiscrete();
}

std::string CAudioExtParam::visualName() const {
  // Needs only the info, not a converter, so it also works for a parameter with no elements.
  const CAudioParamInfo* info = target ? target->info() : nullptr;
  return info ? info->visualName : std::string();
}

}  // namespace qln

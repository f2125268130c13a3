/*
 * Fills and checks a parameter's information block. The parsers turn definition attribute texts
 * into resolved converters, per-element ranges, state names and switch lists; checkStored tests
 * float values held in a storage against those ranges and the converters' discreteness. save and
 * load write and read the binary record field by field in one fixed order that both must keep in
 * step. load builds into a scratch block and replaces this one only at the end, so a failed read
 * leaves it unchanged.
 */
#include "Audio/CAudioParamInfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CAppDataItem.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CObject.h"
#include "Core/COutputStream.h"
#include "Core/CTextTrim.h"

namespace qln {

namespace {

// Splits at every separator and keeps empty pieces: "a;;b" gives "a", "" and "b", and an empty
// text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // When no separator is left, npos as the length takes the rest of the text.
    pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

// Empty pieces are dropped, so a run of separators counts once: "0  1" split at blanks gives "0"
// and "1".
std::vector<std::string_view> splitNonEmpty(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::string_view piece : split(text, separator)) {
    if (!piece.empty()) pieces.push_back(piece);
  }
  return pieces;
}

// Blanks around the number are trimmed; text from_chars cannot parse leaves value at 0.0, so "x"
// gives 0.
double plainNumber(std::string_view text) {
  const std::string_view number = CTextTrim::trimmed(text);
  double value = 0.0;
  std::from_chars(number.data(), number.data() + number.size(), value);
  return value;
}

CErrorPtr writeBool(COutputStream& stream, bool value) {
  return stream.writeU32(value ? 1 : 0);
}

CErrorPtr readBool(CInputStream& stream, bool& value) {
  std::uint32_t stored = 0;
  QLN_TRY(stream.readU32(stored));
  // Any non-zero stored word reads as true.
  value = stored != 0;
  return nullptr;
}

// Appends the long and short names of one state: no piece gives two empty
// names, one piece the same name twice.
void addState(CAudioParamInfo& info, std::string_view entry, char separator) {
  const std::size_t at = entry.find(separator);
  const std::string_view longName = entry.substr(0, at);
  // The short name is everything after the first separator, so "A|B|C" gives long "A" and short
  // "B|C".
  const std::string_view shortName = at == std::string_view::npos ? longName : entry.substr(at + 1);
  info.stateLongNames.emplace_back(longName);
  info.stateShortNames.emplace_back(shortName);
}

// The states of a bank record: one per preset, named by the display part of
// the preset's name.
CErrorPtr readBankStates(CInputStream& stream, CAudioParamInfo& info) {
  CAudioPresetBank bank;
  QLN_TRY(bank.read(stream));
  for (const CAudioPreset& preset : bank.presets()) {
    // Preset display names are split at kStateSeparator, not at the '|' used by literal state
    // lists.
    addState(info, CAudioPreset::displayNameOf(preset.name()), CAudioParamInfo::kStateSeparator);
  }
  return nullptr;
}

}  // namespace

CErrorPtr CAudioParamInfo::parseConverterNames(CObject& resolver) {
  std::int32_t resolved = 0;
  for (CAudioParamElementInfo& element : elements) {
    // Each converter is reset first, so an element skipped or failed here never keeps one from an
    // earlier call.
    element.converter = nullptr;
    if (element.converterName.empty()) continue;
    CObject* found = resolver.findObject(element.converterName);
    const auto* converter = found ? dynamic_cast<const CAudioParamConverter*>(found) : nullptr;
    // The object must exist and be a CAudioParamConverter; either miss fails with the name.
    if (!converter) return QLN_ERROR(kMsgConverterNotFound, element.converterName);
    element.converter = converter;
    ++resolved;
  }
  // Example: elementSize 3 with one name empty resolves 2 and fails with "2 (should be 3)".
  if (resolved < elementSize) return QLN_ERROR(kMsgNotEnoughConverters, resolved, elementSize);
  return nullptr;
}

CErrorPtr CAudioParamInfo::parseMinMaxValues(std::string_view minText, std::string_view maxText) {
  // String and raw values are item indices, so their range is fixed and both texts are ignored.
  if (dataType != CAudioParamDataType::kFloat) {
    for (CAudioParamElementInfo& element : elements) {
      element.min = 0.0;
      element.max = kNonFloatMax;
    }
    return nullptr;
  }
  const std::vector<std::string_view> minima = splitNonEmpty(minText, kMinMaxSeparator);
  const std::vector<std::string_view> maxima = splitNonEmpty(maxText, kMinMaxSeparator);
  const auto minCount = static_cast<std::int32_t>(minima.size());
  const auto maxCount = static_cast<std::int32_t>(maxima.size());
  // Values beyond elementSize are ignored; fewer than elementSize fail.
  if (minCount < elementSize) return QLN_ERROR(kMsgNotEnoughMin, minCount, elementSize);
  if (maxCount < elementSize) return QLN_ERROR(kMsgNotEnoughMax, maxCount, elementSize);
  for (std::int32_t k = 0; k < elementSize; ++k) {
    CAudioParamElementInfo& element = elements[static_cast<std::size_t>(k)];
    // Needs a resolved converter on every element, so parseConverterNames must have run; each
    // converter reads its text in its own units.
    element.min =
        element.converter->textToValueRaw(*this, k, minima[static_cast<std::size_t>(k)], nullptr);
    element.max =
        element.converter->textToValueRaw(*this, k, maxima[static_cast<std::size_t>(k)], nullptr);
    // Only equal ends are refused; a reversed range, min above max, passes.
    if (element.max - element.min == 0.0) return QLN_ERROR(kMsgZero, k);
  }
  return nullptr;
}

CErrorPtr CAudioParamInfo::parseStateNames(CObject& owner, std::string_view text) {
  stateLongNames.clear();
  stateShortNames.clear();
  // A text not starting with '@' is a literal list; an empty one leaves no states.
  if (text.empty() || text.front() != kStateReferenceMark) {
    if (text.empty()) return nullptr;
    // Each ';' piece becomes one state, empty pieces included: "On|1;Off|0" gives long names On
    // and Off and short names 1 and 0.
    for (std::string_view entry : split(text, kStateSeparator)) {
      addState(*this, entry, kStateNameSeparator);
    }
    return nullptr;
  }
  std::optional<CAppDataItem> item;
  QLN_TRY(CAppDataItem::find(owner, text.substr(1), item));
  std::vector<std::uint8_t> content;
  // A lookup error passes on through QLN_TRY above, while no item or a failed read gives
  // kMsgNoData.
  if (!item || item->read(content)) return QLN_ERROR(kMsgNoData, text);
  CMemoryReaderStatic reader(content.data(), content.size());
  std::uint32_t version = 0;
  // The item's content starts with a u32 version ahead of the bank record.
  QLN_TRY(reader.readU32(version));
  // States go into a scratch block, so a failed bank read leaves both lists empty, as cleared
  // above, rather than half filled.
  CAudioParamInfo read;
  QLN_TRY(readBankStates(reader, read));
  stateLongNames = std::move(read.stateLongNames);
  stateShortNames = std::move(read.stateShortNames);
  return nullptr;
}

void CAudioParamInfo::parseSwitches(std::string_view valuesText, std::string_view namesText) {
  switchValues.clear();
  switchNames.clear();
  // A values text of blanks only gives no switches; otherwise each ',' piece becomes a number,
  // with unparsable pieces read as 0.
  if (!CTextTrim::trimmed(valuesText).empty()) {
    for (std::string_view piece : split(valuesText, kSwitchSeparator)) {
      switchValues.push_back(plainNumber(piece));
    }
  }
  // Names are kept exactly as written, blanks included.
  if (!namesText.empty()) {
    for (std::string_view piece : split(namesText, kSwitchSeparator)) {
      switchNames.emplace_back(piece);
    }
  }
  // Names are padded with empty strings to the value count, never cut: values "0,1,2" with names
  // "Off" give "Off", "" and "".
  if (switchNames.size() < switchValues.size()) switchNames.resize(switchValues.size());
}

void CAudioParamInfo::resetDefaultsLayout() {
  defaults.setLayout(elementSize, dataType, isSingleGroup, isSingleElement);
}

CErrorPtr CAudioParamInfo::checkStored(const CAudioParamStorage& stored) const {
  // String and raw values are indices and are not range-checked here.
  if (dataType != CAudioParamDataType::kFloat) return nullptr;
  for (std::int32_t group = 0; group < stored.groupCount(); ++group) {
    for (std::int32_t element = 0; element < stored.elementCount(group); ++element) {
      // Value index k of every element is checked against elements[k]; the first bad value stops
      // the scan.
      for (std::int32_t index = 0; index < elementSize; ++index) {
        const CAudioParamElementInfo& range = elements[static_cast<std::size_t>(index)];
        QLN_TRY(checkStoredValue(range, stored.value(group, element, index), group, element));
      }
    }
  }
  return nullptr;
}

CErrorPtr CAudioParamInfo::checkStoredValue(const CAudioParamElementInfo& range, double value,
                                            std::int32_t group, std::int32_t element) const {
  // NaN and infinities are refused before the range test, since every comparison with NaN is
  // false.
  if (!std::isfinite(value)) return QLN_ERROR(kMsgStoredNotFinite, value, name, group, element);
  // Ordering the ends lets a reversed range check the same span.
  const double low = std::min(range.min, range.max);
  const double high = std::max(range.min, range.max);
  // Example: range 0..10 gives slack 1e-8, so 10.000000005 passes and 10.00000002 is refused.
  const double slack = (high - low) * kStoredRangeTolerance;
  if (value < low - slack || value > high + slack) {
    return QLN_ERROR(kMsgStoredOutOfRange, value, name, group, element, low, high);
  }
  // An element without a converter, or with a non-discrete one, accepts fractions.
  if (range.converter && range.converter->isDiscrete() && value != std::floor(value)) {
    return QLN_ERROR(kMsgStoredNotWhole, value, name, group, element);
  }
  return nullptr;
}

CErrorPtr CAudioParamInfo::save(COutputStream& stream) const {
  // The field order here is the record format that load reads back one for one; both must change
  // together.
  QLN_TRY(stream.writeU32(kVersion));
  QLN_TRY(writeBool(stream, isGlobal));
  QLN_TRY(writeBool(stream, isStorable));
  QLN_TRY(writeBool(stream, isPersistent));
  QLN_TRY(stream.writeString(visualName));
  QLN_TRY(stream.writeString(name));
  QLN_TRY(stream.writeString(registryName));
  QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(elementSize)));
  QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(dataType)));
  QLN_TRY(writeBool(stream, isSingleGroup));
  QLN_TRY(writeBool(stream, isSingleElement));
  // Converters are saved by name only; load resolves them again from its resolver.
  for (const CAudioParamElementInfo& element : elements) {
    QLN_TRY(stream.writeString(element.converterName));
    QLN_TRY(stream.writeDouble(element.min));
    QLN_TRY(stream.writeDouble(element.max));
  }
  QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(stateLongNames.size())));
  for (std::size_t k = 0; k < stateLongNames.size(); ++k) {
    QLN_TRY(stream.writeString(stateLongNames[k]));
    // A missing short name is written as empty, so every state writes exactly two strings.
    QLN_TRY(stream.writeString(k < stateShortNames.size() ? stateShortNames[k] : std::string()));
  }
  QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(switchValues.size())));
  for (std::size_t k = 0; k < switchValues.size(); ++k) {
    QLN_TRY(stream.writeDouble(switchValues[k]));
    // Likewise a missing switch name is written as empty, keeping value and name in pairs.
    QLN_TRY(stream.writeString(k < switchNames.size() ? switchNames[k] : std::string()));
  }
  QLN_TRY(defaults.save(stream, -1));
  return nullptr;
}

CErrorPtr CAudioParamInfo::load(CInputStream& stream, CObject& resolver) {
  std::uint32_t version = 0;
  QLN_TRY(stream.readU32(version));
  // Only kVersion is accepted; any other version fails before the block is touched.
  if (version != kVersion) return QLN_ERROR(kMsgVersionError, version);
  CAudioParamInfo read;
  QLN_TRY(readBool(stream, read.isGlobal));
  QLN_TRY(readBool(stream, read.isStorable));
  QLN_TRY(readBool(stream, read.isPersistent));
  QLN_TRY(stream.readString(read.visualName));
  QLN_TRY(stream.readString(read.name));
  QLN_TRY(stream.readString(read.registryName));
  QLN_TRY(stream.readI32(read.elementSize));
  std::int32_t storedType = 0;
  QLN_TRY(stream.readI32(storedType));
  read.dataType = static_cast<CAudioParamDataType>(storedType);
  // The type must lie in kFloat..kRaw (0..2); an element size below 1 fails too, before the loop
  // below runs on it.
  const bool knownType = storedType >= static_cast<std::int32_t>(CAudioParamDataType::kFloat) &&
                         storedType <= static_cast<std::int32_t>(CAudioParamDataType::kRaw);
  if (read.elementSize < 1 || !knownType) {
    return QLN_ERROR(kMsgInvalidLayout, read.elementSize, storedType);
  }
  QLN_TRY(readBool(stream, read.isSingleGroup));
  QLN_TRY(readBool(stream, read.isSingleElement));
  for (std::int32_t k = 0; k < read.elementSize; ++k) {
    CAudioParamElementInfo element;
    QLN_TRY(stream.readString(element.converterName));
    QLN_TRY(stream.readDouble(element.min));
    QLN_TRY(stream.readDouble(element.max));
    read.elements.push_back(std::move(element));
  }
  std::uint32_t count = 0;
  QLN_TRY(stream.readU32(count));
  // Counts come from the stream; a short stream stops at the first failed read and the scratch
  // block is dropped.
  for (std::uint32_t k = 0; k < count; ++k) {
    read.stateLongNames.emplace_back();
    read.stateShortNames.emplace_back();
    QLN_TRY(stream.readString(read.stateLongNames.back()));
    QLN_TRY(stream.readString(read.stateShortNames.back()));
  }
  QLN_TRY(stream.readU32(count));
  for (std::uint32_t k = 0; k < count; ++k) {
    read.switchValues.emplace_back();
    read.switchNames.emplace_back();
    QLN_TRY(stream.readDouble(read.switchValues.back()));
    QLN_TRY(stream.readString(read.switchNames.back()));
  }
  // The defaults storage takes its layout from the fields just read before the defaults are loaded
  // into it.
  read.resetDefaultsLayout();
  QLN_TRY(read.defaults.load(stream));
  read.defaults.rebuildDefaultElements();
  // Converters are resolved last from the names just read; one unresolvable name fails the whole
  // load.
  QLN_TRY(read.parseConverterNames(resolver));
  *this = std::move(read);
  return nullptr;
}

}  // namespace qln

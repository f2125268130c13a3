/*
 * Compiles bank XML text into a preset bank, and prints a compiled bank back as text; both find
 * parameter definitions by path in CBankDefinitions. compile parses and checks the document, then
 * builds one preset from each <preset> element. For each entry it finds the definition at the
 * bank's prefix followed by the key. The definition's converters turn the entry's text into a
 * storage of group 0, and that storage becomes the preset's entry. print reads each entry's path
 * from its record, finds its definition, reads the record into a storage laid out by that
 * definition and prints it through the same converters.
 */
#include "CBankText.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <set>
#include <vector>

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "CBankDefinitions.h"
#include "Core/CTextTrim.h"

namespace qln {

namespace {

// Separators of the printed values, mirroring the text that compiles.
constexpr const char* kPrintElementSeparator = ", ";
constexpr const char* kPrintValueSeparator = " ";
constexpr const char* kPrintGroupSeparator = "; ";
// Entries save group 0; a preset of the bank text is one program.
constexpr std::int32_t kSavedGroup = 0;

// What converting one entry's values needs to know.
struct CEntry {
  const CAudioParamInfo& info;
  std::string_view key;
  std::string_view preset;
  // Set by real="true": the values are numbers read exactly, not text passed through the
  // converter.
  bool isReal;
};

// from_chars must consume the whole piece. '1.5x' stops early and is refused, and so is an empty
// piece; a leading '+' or blank is not accepted by from_chars.
CErrorPtr exactNumber(std::string_view piece, const CEntry& entry, double& value) {
  const auto [end, failure] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (piece.empty() || failure != std::errc() || end != piece.data() + piece.size()) {
    return QLN_ERROR(CBankText::kMsgNumber, piece, entry.key, entry.preset);
  }
  return nullptr;
}

// One value of an element through the element's converter; a value that the
// converter would clamp is refused, so a typing error cannot pass unseen.
CErrorPtr convertValue(std::string_view piece, std::int32_t index, const CEntry& entry,
                       double& value) {
  // index counts the values within one element, so elements has one entry per value position.
  const CAudioParamElementInfo& element = entry.info.elements[static_cast<std::size_t>(index)];
  double unclamped = 0.0;
  if (entry.isReal) {
    QLN_TRY(exactNumber(piece, entry, unclamped));
    // The range is the element's min and max in either order, so a reversed range still clamps.
    value = std::clamp(unclamped, std::min(element.min, element.max),
                       std::max(element.min, element.max));
  } else {
    bool parsed = false;
    // textToValue gives the clamped value and whether the text parsed; textToValueRaw converts the
    // same text without the clamp, so the comparison below can see it.
    value = element.converter->textToValue(entry.info, index, piece, &parsed);
    unclamped = element.converter->textToValueRaw(entry.info, index, piece, nullptr);
    if (!parsed) return QLN_ERROR(CBankText::kMsgNumber, piece, entry.key, entry.preset);
  }
  // Any clamp makes the two differ: with a range 0..24, '30' gives 24 against 30 and is refused.
  if (value != unclamped) return QLN_ERROR(CBankText::kMsgRange, piece, entry.key, entry.preset);
  return nullptr;
}

// Empty pieces are kept: 'a,,b' gives 'a', '' and 'b', and an empty text gives one empty piece.
// Every piece is trimmed.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t at = text.find(separator);
    pieces.push_back(CTextTrim::trimmed(text.substr(0, at)));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

CErrorPtr parseElement(std::string_view text, const CEntry& entry, std::vector<double>& values) {
  std::vector<std::string_view> pieces;
  // Runs of blanks leave empty pieces, which are dropped. An element of size one takes its whole
  // text as one value, inner blanks included.
  if (entry.info.elementSize > 1) {
    for (std::string_view piece : split(text, CBankText::kValueSeparator)) {
      if (!piece.empty()) pieces.push_back(piece);
    }
  } else {
    pieces.push_back(text);
  }
  // With element size 2, '13.29 24' gives two pieces and passes; '13.29' alone is refused.
  if (static_cast<std::int32_t>(pieces.size()) != entry.info.elementSize) {
    return QLN_ERROR(CBankText::kMsgValueCount, entry.key, entry.preset, entry.info.elementSize);
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    double value = 0.0;
    QLN_TRY(convertValue(pieces[i], static_cast<std::int32_t>(i), entry, value));
    values.push_back(value);
  }
  return nullptr;
}

// The storage of group 0 holding the entry's values.
CErrorPtr buildStorage(const pugi::xml_node& node, const CEntry& entry,
                       CAudioParamStorage& storage) {
  const CAudioParamInfo& info = entry.info;
  // The element name sets the data type, which must equal the definition's. A <string> holds one
  // string, and the value addString returns for it is what gets stored.
  const bool isString = std::string_view(node.name()) == CBankText::kStringElement;
  const CAudioParamDataType wanted =
      isString ? CAudioParamDataType::kString : CAudioParamDataType::kFloat;
  if (info.dataType != wanted) return QLN_ERROR(CBankText::kMsgDataType, entry.key, entry.preset);
  CAudioParamData table;
  std::vector<double> values;
  if (isString) {
    values.push_back(table.addString(node.child_value()));
  } else {
    // Each comma-separated part is one element, and the values of all elements go into one flat
    // vector.
    for (std::string_view element : split(node.child_value(), CBankText::kElementSeparator)) {
      QLN_TRY(parseElement(element, entry, values));
    }
  }
  CAudioParamChange change;
  change.group = kSavedGroup;
  // values holds elementSize values per element, so 3 elements of size 2 give 6 values and an
  // element count of 3.
  change.elementCount = static_cast<std::int32_t>(values.size()) / info.elementSize;
  change.flags = CAudioParamChange::kWholeList;
  change.elementSize = info.elementSize;
  change.dataType = info.dataType;
  change.values = values.data();
  change.data = &table;
  // The layout comes from the definition before writing, as printEntry sets it before reading.
  storage.setLayout(info.elementSize, info.dataType, info.isSingleGroup, info.isSingleElement);
  storage.write(change);
  return nullptr;
}

CErrorPtr compilePreset(const pugi::xml_node& node, std::string_view prefix,
                        std::string_view sourceName, const CBankDefinitions& definitions,
                        CAudioPreset& preset) {
  preset.setName(node.attribute(CBankText::kAttrName).value());
  std::set<std::string, std::less<>> seen;
  for (const pugi::xml_node& child : node.children()) {
    // Text and comments between entries are skipped; any element other than <float> or <string> is
    // refused.
    if (child.type() != pugi::node_element) continue;
    const std::string_view element = child.name();
    if (element != CBankText::kFloatElement && element != CBankText::kStringElement) {
      return QLN_ERROR(CBankText::kMsgElement, element, sourceName);
    }
    const std::string key = child.attribute(CBankText::kAttrKey).value();
    // Refuses an empty or missing key, and a key already given in this preset.
    if (key.empty() || !seen.insert(key).second) {
      return QLN_ERROR(CBankText::kMsgKey, preset.name());
    }
    const std::string path = std::string(prefix) + key;
    const CAudioParamDef* definition = nullptr;
    QLN_TRY(definitions.find(path, definition));
    // Only the exact text 'true' selects real values; any other value, or none, means display
    // text.
    const bool isReal =
        std::string_view(child.attribute(CBankText::kAttrReal).value()) == CBankText::kTrue;
    // entry holds views of key and of the preset's name, both of which live through this
    // iteration.
    const CEntry entry{definition->info(), key, preset.name(), isReal};
    CAudioParamStorage storage;
    QLN_TRY(buildStorage(child, entry, storage));
    QLN_TRY(preset.setParamEntry(key, path, storage, kSavedGroup));
  }
  return nullptr;
}

CErrorPtr parseDocument(std::string_view text, std::string_view sourceName,
                        pugi::xml_document& document, pugi::xml_node& bank) {
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
  if (!parsed) {
    return QLN_ERROR(CBankText::kMsgSyntax, sourceName, parsed.description(),
                     static_cast<long long>(parsed.offset));
  }
  // document_element is the first element child. A document without one gives an empty node, whose
  // empty name fails the check.
  bank = document.document_element();
  if (std::string_view(bank.name()) != CBankText::kRootElement) {
    return QLN_ERROR(CBankText::kMsgRoot, sourceName);
  }
  return nullptr;
}

void appendValues(const CAudioParamInfo& info, const CAudioParamStorage& storage,
                  std::string& text) {
  std::string value;
  // Groups are joined by '; ', elements by ', ' and the values of one element by blanks, so one
  // group of two size-2 elements prints as 'a b, c d'.
  for (std::int32_t g = 0; g < storage.groupCount(); ++g) {
    if (g > 0) text += kPrintGroupSeparator;
    for (std::int32_t k = 0; k < storage.elementCount(g); ++k) {
      if (k > 0) text += kPrintElementSeparator;
      for (std::int32_t j = 0; j < info.elementSize; ++j) {
        if (j > 0) text += kPrintValueSeparator;
        const CAudioParamConverter* converter =
            info.elements[static_cast<std::size_t>(j)].converter;
        converter->valueToText(value, info, j, storage.value(g, k, j), &storage.data(),
                               CAudioParamConverter::kDisplayPrecise);
        text += value;
      }
    }
  }
  // The label comes from the first element's converter only and is printed once, after all the
  // values.
  const std::string& label = info.elements.front().converter->label();
  if (!label.empty()) text += kPrintValueSeparator + label;
}

CErrorPtr printEntry(std::string_view key, const std::vector<std::uint8_t>& record,
                     const CBankDefinitions& definitions, std::string& text) {
  std::string path;
  // The record names its own definition path, so printing needs neither a prefix nor the bank
  // text.
  QLN_TRY(CAudioPreset::readEntryPath(record, path));
  const CAudioParamDef* definition = nullptr;
  QLN_TRY(definitions.find(path, definition));
  const CAudioParamInfo& info = definition->info();
  CAudioParamStorage storage;
  // The layout is set before readEntry, so the record is read in the definition's shape.
  storage.setLayout(info.elementSize, info.dataType, info.isSingleGroup, info.isSingleElement);
  QLN_TRY(CAudioPreset::readEntry(record, path, storage));
  text += "  ";
  text += key;
  text += ": ";
  appendValues(info, storage, text);
  text += '\n';
  return nullptr;
}

}  // namespace

CErrorPtr CBankText::compile(std::string_view text, std::string_view sourceName,
                             const CBankDefinitions& definitions, CAudioPresetBank& bank) {
  pugi::xml_document document;
  pugi::xml_node root;
  QLN_TRY(parseDocument(text, sourceName, document, root));
  // A missing definitions attribute gives an empty prefix, so the keys must then be full paths.
  const std::string prefix = root.attribute(kAttrDefinitions).value();
  CAudioPresetBank compiled(root.attribute(kAttrName).value());
  for (const pugi::xml_node& node : root.children()) {
    if (node.type() != pugi::node_element) continue;
    if (std::string_view(node.name()) != kPresetElement) {
      return QLN_ERROR(kMsgElement, node.name(), sourceName);
    }
    CAudioPreset preset;
    QLN_TRY(compilePreset(node, prefix, sourceName, definitions, preset));
    compiled.addPreset(std::move(preset));
  }
  bank = std::move(compiled);
  return nullptr;
}

CErrorPtr CBankText::print(const CAudioPresetBank& bank, const CBankDefinitions& definitions,
                           std::string& text) {
  // Built in a local string, so text is left unchanged when any entry fails.
  std::string printed =
      "Bank \"" + bank.name() + "\": " + std::to_string(bank.size()) + " presets\n";
  for (const CAudioPreset& preset : bank.presets()) {
    printed += "Preset \"" + preset.name() + "\"\n";
    for (const auto& [key, record] : preset.entries()) {
      QLN_TRY(printEntry(key, record, definitions, printed));
    }
  }
  text = std::move(printed);
  return nullptr;
}

}  // namespace qln

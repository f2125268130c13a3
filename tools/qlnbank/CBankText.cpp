#include "CBankText.h"

#include <pugixml.hpp>

#include <charconv>
#include <map>

#include "Core/CTextTrim.h"
#include "Core/CWriteSeqBuffer.h"

namespace qln {

namespace {

// Field values of the records this tool writes.
constexpr std::uint32_t kStorageVersion = 1;
constexpr std::uint32_t kElementSize = 1;
constexpr std::uint32_t kDataFloat = 0;
constexpr std::uint32_t kDataString = 1;
constexpr std::uint32_t kItemString = 1;
constexpr std::uint32_t kOneGroup = 1;
constexpr std::uint32_t kOneItem = 1;
constexpr std::uint32_t kFirstItem = 0;

CErrorPtr parseValues(std::string_view text, std::string_view key, std::string_view preset,
                      std::vector<double>& values) {
  values.clear();
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = CTextTrim::trimmed(rest.substr(0, comma));
    double value = 0.0;
    const auto [end, failure] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (piece.empty() || failure != std::errc() || end != piece.data() + piece.size()) {
      return QLN_ERROR(CBankText::kMsgNumber, piece, key, preset);
    }
    values.push_back(value);
    if (comma == std::string_view::npos) return nullptr;
    rest = rest.substr(comma + 1);
  }
}

// Storage record of one group of float elements.
CErrorPtr writeFloatRecord(COutputStream& out, const std::vector<double>& values) {
  for (std::uint32_t word : {kStorageVersion, kElementSize, kDataFloat, kOneGroup,
                             static_cast<std::uint32_t>(values.size())}) {
    QLN_TRY(out.writeU32(word));
  }
  for (double value : values) QLN_TRY(out.writeDouble(value));
  return nullptr;
}

// Storage record of one group holding one string element: the data table
// with its single item, then the group's index list.
CErrorPtr writeStringRecord(COutputStream& out, std::string_view value) {
  for (std::uint32_t word : {kStorageVersion, kElementSize, kDataString, kOneGroup}) {
    QLN_TRY(out.writeU32(word));
  }
  for (std::uint32_t word : {kOneItem, kFirstItem, kItemString}) QLN_TRY(out.writeU32(word));
  QLN_TRY(out.writeString(value));
  for (std::uint32_t word : {kOneGroup, kFirstItem}) QLN_TRY(out.writeU32(word));
  return nullptr;
}

CErrorPtr writeEntry(const pugi::xml_node& entry, std::string_view definitions,
                     std::string_view preset, std::vector<std::uint8_t>& record) {
  const std::string key = entry.attribute(CBankText::kAttrKey).value();
  CWriteSeqBuffer out;
  QLN_TRY(out.writeString(std::string(definitions) + key));
  const std::string_view element = entry.name();
  if (element == CBankText::kFloatElement) {
    std::vector<double> values;
    QLN_TRY(parseValues(entry.child_value(), key, preset, values));
    QLN_TRY(writeFloatRecord(out, values));
  } else {
    QLN_TRY(writeStringRecord(out, entry.child_value()));
  }
  out.copyTo(record);
  return nullptr;
}

CErrorPtr writePreset(const pugi::xml_node& preset, std::string_view definitions,
                      std::string_view sourceName, COutputStream& out) {
  const std::string name = preset.attribute(CBankText::kAttrName).value();
  // Entries are stored in increasing byte order of their keys.
  std::map<std::string, std::vector<std::uint8_t>> entries;
  for (const pugi::xml_node& entry : preset.children()) {
    if (entry.type() != pugi::node_element) continue;
    const std::string_view element = entry.name();
    if (element != CBankText::kFloatElement && element != CBankText::kStringElement) {
      return QLN_ERROR(CBankText::kMsgElement, element, sourceName);
    }
    const std::string key = entry.attribute(CBankText::kAttrKey).value();
    if (key.empty() || entries.count(key)) return QLN_ERROR(CBankText::kMsgKey, name);
    QLN_TRY(writeEntry(entry, definitions, name, entries[key]));
  }
  QLN_TRY(out.writeString(name));
  QLN_TRY(out.writeU32(static_cast<std::uint32_t>(entries.size())));
  for (const auto& [key, record] : entries) {
    QLN_TRY(out.writeString(key));
    QLN_TRY(out.writeU32(static_cast<std::uint32_t>(record.size())));
    QLN_TRY(out.write(record.data(), record.size()));
  }
  return nullptr;
}

CErrorPtr writeBank(std::string_view text, std::string_view sourceName, COutputStream& out) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
  if (!parsed) {
    return QLN_ERROR(CBankText::kMsgSyntax, sourceName, parsed.description(),
                     static_cast<long long>(parsed.offset));
  }
  const pugi::xml_node bank = document.document_element();
  if (std::string_view(bank.name()) != CBankText::kRootElement) {
    return QLN_ERROR(CBankText::kMsgRoot, sourceName);
  }
  const std::string definitions = bank.attribute(CBankText::kAttrDefinitions).value();
  std::vector<pugi::xml_node> presets;
  for (const pugi::xml_node& preset : bank.children()) {
    if (preset.type() != pugi::node_element) continue;
    if (std::string_view(preset.name()) != CBankText::kPresetElement) {
      return QLN_ERROR(CBankText::kMsgElement, preset.name(), sourceName);
    }
    presets.push_back(preset);
  }
  QLN_TRY(out.writeString(bank.attribute(CBankText::kAttrName).value()));
  QLN_TRY(out.writeU32(static_cast<std::uint32_t>(presets.size())));
  for (const pugi::xml_node& preset : presets) {
    QLN_TRY(writePreset(preset, definitions, sourceName, out));
  }
  return nullptr;
}

}  // namespace

CErrorPtr CBankText::compileBank(std::string_view text, std::string_view sourceName,
                                 std::vector<std::uint8_t>& record) {
  CWriteSeqBuffer out;
  QLN_TRY(writeBank(text, sourceName, out));
  out.copyTo(record);
  return nullptr;
}

CErrorPtr CBankText::compileList(std::string_view text, std::string_view sourceName,
                                 std::vector<std::uint8_t>& record) {
  CWriteSeqBuffer out;
  QLN_TRY(out.writeU32(kListVersion));
  QLN_TRY(writeBank(text, sourceName, out));
  out.copyTo(record);
  return nullptr;
}

}  // namespace qln

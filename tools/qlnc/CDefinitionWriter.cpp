/*
 * Serializes a CDataNode tree into a little-endian compiled blob: a u32 string count, a u32 byte
 * length of the offset table plus pool, one u32 offset per string in numbering order, the
 * NUL-terminated strings sorted by content, then the node tree with strings as u16 indices.
 * CStringTable numbers every string in the same walk order CBlobWriter later emits, and write()
 * runs the numbering and all size checks before any bytes are produced. Each node is its tag and
 * name indices, a kind byte, then attributes and children for objects or base tag and
 * length-prefixed body for templates.
 */
#include "CDefinitionWriter.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "Core/CDataNode.h"
#include "Core/CLittleEndian.h"

namespace qln {

namespace {

constexpr std::uint8_t kKindObject = 0;
constexpr std::uint8_t kKindTemplate = 1;
constexpr std::size_t kU32Bytes = CLittleEndian::kU32Bytes;
// Offsets and lengths are u32.
constexpr std::uint64_t kMaxU32 = 0xFFFFFFFF;

// The strings of the definitions, numbered by first use.
class CStringTable {
 public:
  // Walks in the same order as CBlobWriter::node; for a template only the base tag and the body
  // are numbered, not its own attributes or children.
  CErrorPtr number(const CDataNode& node) {
    QLN_TRY(add(node.tag(), node));
    QLN_TRY(add(node.name(), node));
    if (node.isTemplate()) {
      QLN_TRY(add(node.baseTag(), node));
      QLN_TRY(number(*node.body()));
      return nullptr;
    }
    for (const auto& [attrName, attrValue] : node.attributes()) {
      QLN_TRY(add(attrName, node));
      QLN_TRY(add(attrValue, node));
    }
    for (const CDataNode& child : node.children()) QLN_TRY(number(child));
    return nullptr;
  }

  // NUL is refused because pool strings are NUL-terminated. emplace keeps a string's first index,
  // so a repeated string is stored once; `ordered` points at map keys, which std::map never moves.
  CErrorPtr add(const std::string& text, const CDataNode& owner) {
    if (text.find('\0') != std::string::npos) {
      return QLN_ERROR(CDefinitionWriter::kMsgNulInString, owner.name(), owner.tag());
    }
    if (indices.emplace(text, static_cast<std::uint32_t>(ordered.size())).second) {
      ordered.push_back(&indices.find(text)->first);
    }
    return nullptr;
  }

  // The u16 cast holds because write() limits the table to kMaxStrings, so the largest index is
  // 0xFFFF.
  std::uint16_t indexOf(const std::string& text) const {
    return static_cast<std::uint16_t>(indices.find(text)->second);
  }
  std::size_t size() const { return ordered.size(); }
  // In order of first use.
  const std::vector<const std::string*>& strings() const { return ordered; }

 private:
  std::map<std::string, std::uint32_t> indices;
  std::vector<const std::string*> ordered;
};

class CBlobWriter {
 public:
  explicit CBlobWriter(const CStringTable& table) : strings(table) {}

  void u8(std::uint8_t value) { out.push_back(value); }
  // Low byte first: 0x1234 is written as 0x34, 0x12.
  void u16(std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  void u32(std::uint32_t value) {
    std::uint8_t bytes[kU32Bytes];
    CLittleEndian::storeU32(bytes, value);
    for (const std::uint8_t byte : bytes) out.push_back(byte);
  }
  void string(const std::string& text) { u16(strings.indexOf(text)); }

  CErrorPtr node(const CDataNode& node) {
    string(node.tag());
    string(node.name());
    if (node.isTemplate()) {
      QLN_TRY(templateRest(node));
      return nullptr;
    }
    u8(kKindObject);
    QLN_TRY(objectRest(node));
    return nullptr;
  }

  // Attributes and children of an object whose head is written.
  CErrorPtr objectRest(const CDataNode& node) {
    // kMaxCount is 0xFFFF, the largest value the u16 count can hold.
    if (node.attributes().size() > CDefinitionWriter::kMaxCount) {
      return QLN_ERROR(CDefinitionWriter::kMsgTooManyAttributes, node.name(), node.tag(),
                       node.attributes().size(), CDefinitionWriter::kMaxCount);
    }
    u16(static_cast<std::uint16_t>(node.attributes().size()));
    for (const auto& [attrName, attrValue] : node.attributes()) {
      string(attrName);
      string(attrValue);
    }
    QLN_TRY(children(node));
    return nullptr;
  }

  CErrorPtr children(const CDataNode& node) {
    if (node.children().size() > CDefinitionWriter::kMaxCount) {
      return QLN_ERROR(CDefinitionWriter::kMsgTooManyChildren, node.name(), node.tag(),
                       node.children().size(), CDefinitionWriter::kMaxCount);
    }
    u16(static_cast<std::uint16_t>(node.children().size()));
    for (const CDataNode& child : node.children()) QLN_TRY(this->node(child));
    return nullptr;
  }

  // A zero length is written first and overwritten once the body is written; the stored value
  // counts only the body's bytes, from bodyStart onward.
  CErrorPtr templateRest(const CDataNode& definition) {
    u8(kKindTemplate);
    string(definition.baseTag());
    const std::size_t lengthAt = out.size();
    u32(0);
    const std::size_t bodyStart = out.size();
    QLN_TRY(node(*definition.body()));
    const std::uint64_t bodyLength = out.size() - bodyStart;
    if (bodyLength > kMaxU32) return QLN_ERROR(CDefinitionWriter::kMsgTooLarge, kMaxU32);
    CLittleEndian::storeU32(out.data() + lengthAt, static_cast<std::uint32_t>(bodyLength));
    return nullptr;
  }

  std::vector<std::uint8_t> out;

 private:
  const CStringTable& strings;
};

}  // namespace

CErrorPtr CDefinitionWriter::write(const CDataNode& root, std::vector<std::uint8_t>& blob) {
  // The root is always written untagged and unnamed, whatever `root` says.
  const std::string empty;
  CStringTable table;
  // Adding the empty string first makes it string 0, used for the root's tag and name; the root's
  // own tag and name are never numbered.
  QLN_TRY(table.add(empty, root));
  for (const CDataNode& child : root.children()) QLN_TRY(table.number(child));
  if (table.size() > kMaxStrings) return QLN_ERROR(kMsgTooManyStrings, table.size(), kMaxStrings);

  // The pool, in byte order of the strings' contents.
  std::vector<const std::string*> sorted = table.strings();
  std::sort(sorted.begin(), sorted.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  const std::uint64_t tableBytes = std::uint64_t{table.size()} * kU32Bytes;
  std::map<const std::string*, std::uint64_t> offsets;
  std::uint64_t poolBytes = 0;
  for (const std::string* text : sorted) {
    // Offsets are measured from the start of the offset table. Example: strings "", "b", "a"
    // numbered 0, 1, 2 give tableBytes 12; sorted as "", "a", "b" they get offsets 12, 13 and 15,
    // and poolBytes ends at 5, so the length written is 17.
    offsets[text] = tableBytes + poolBytes;
    poolBytes += text->size() + 1;
  }
  if (tableBytes + poolBytes > kMaxU32) return QLN_ERROR(kMsgTooLarge, kMaxU32);

  CBlobWriter writer(table);
  writer.u32(static_cast<std::uint32_t>(table.size()));
  writer.u32(static_cast<std::uint32_t>(tableBytes + poolBytes));
  // Offsets go out in numbering order so that index i reads entry i, while the pool itself is in
  // sorted order.
  for (const std::string* text : table.strings()) {
    writer.u32(static_cast<std::uint32_t>(offsets[text]));
  }
  for (const std::string* text : sorted) {
    writer.out.insert(writer.out.end(), text->begin(), text->end());
    writer.u8(0);
  }
  // The root head: empty tag and name, object kind and zero attributes, whatever `root` holds.
  writer.string(empty);
  writer.string(empty);
  writer.u8(kKindObject);
  writer.u16(0);  // the root has no attributes
  QLN_TRY(writer.children(root));
  // `blob` is replaced only here, after every check has passed.
  blob = std::move(writer.out);
  return nullptr;
}

}  // namespace qln

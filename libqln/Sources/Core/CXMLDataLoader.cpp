/*
 * Decodes a binary object-tree resource and creates the target's children from it. A blob starts
 * with N and the tree offset, then N string offsets and NUL-ended strings. Each tree node holds
 * tag and name string indexes and a kind byte. An object node then carries attribute pairs and
 * children, each list led by a 16-bit count; a template node carries a base tag, a 32-bit body
 * length and an object body. CDecoder checks every read and builds a CDataNode tree; create()
 * makes the nodes children of the target, optionally initialises them, and releases every new
 * child on failure.
 */
#include "Core/CXMLDataLoader.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Core/CClock.h"
#include "Core/CDataNode.h"
#include "Core/CDebugLog.h"
#include "Core/CLittleEndian.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"

namespace qln {

namespace {

constexpr std::size_t kU8Bytes = 1;
constexpr std::size_t kU16Bytes = 2;
constexpr std::size_t kU32Bytes = CLittleEndian::kU32Bytes;
// N and TreeOffset; string and tree offsets are counted from here.
constexpr std::size_t kHeaderBytes = 2 * kU32Bytes;
// The kind byte that follows each node's tag and name; any other value is rejected.
constexpr std::uint8_t kKindObject = 0;
constexpr std::uint8_t kKindTemplate = 1;

// Reads one blob. Every read is checked against the blob's end, and every
// string index against N, before it is used.
class CDecoder {
 public:
  // The bytes are not copied and the string views point into them, so the blob must outlive the
  // decoder; nodes receive std::string copies.
  CDecoder(const std::uint8_t* data, std::size_t dataSize, std::string_view blobName)
      : bytes(data), size(dataSize), name(blobName) {}

  CErrorPtr run(CDataNode& root) {
    QLN_TRY(readStrings());
    const std::uint32_t treeOffset = CLittleEndian::loadU32(bytes + kU32Bytes);
    // At least one byte of tree must follow the header; the sum is 64-bit so a large offset cannot
    // wrap.
    if (kHeaderBytes + std::uint64_t{treeOffset} >= size) {
      return QLN_ERROR(CXMLDataLoader::kMsgTreeBeyondEnd, name, treeOffset);
    }
    std::size_t pos = kHeaderBytes + treeOffset;
    CHead head;
    QLN_TRY(readHead(pos, head));
    std::uint16_t attributeCount = 0;
    QLN_TRY(readU16(pos, head.start, attributeCount));
    // The root must be an untagged, unnamed object with no attributes; its children become the
    // top-level nodes.
    if (head.kind != kKindObject || !head.tag.empty() || !head.name.empty() || attributeCount) {
      return QLN_ERROR(CXMLDataLoader::kMsgBadRoot, name);
    }
    // Decoded into a local so `root` is only replaced when the whole blob decodes.
    CDataNode decoded{std::string(), std::string()};
    QLN_TRY(readChildren(pos, head.start, 0, decoded));
    root = std::move(decoded);
    return nullptr;
  }

 private:
  // `start` is the node's first byte, reported in errors about the node.
  struct CHead {
    std::size_t start = 0;
    std::string_view tag;
    std::string_view name;
    std::uint8_t kind = 0;
  };

  CErrorPtr readStrings() {
    if (size < kHeaderBytes) return QLN_ERROR(CXMLDataLoader::kMsgTruncatedHeader, name, size);
    const std::uint32_t count = CLittleEndian::loadU32(bytes);
    // 64-bit, so that a hostile N cannot wrap the bound.
    if (kHeaderBytes + std::uint64_t{count} * kU32Bytes > size) {
      return QLN_ERROR(CXMLDataLoader::kMsgTableBeyondEnd, name, count, size);
    }
    // Allocated after the bound check, so N is at most a quarter of the blob.
    std::vector<std::uint32_t> starts(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t offset = CLittleEndian::loadU32(bytes + kHeaderBytes + i * kU32Bytes);
      // Only the start is checked here; findStringEnds() finds where each string ends.
      if (kHeaderBytes + std::uint64_t{offset} >= size) {
        return QLN_ERROR(CXMLDataLoader::kMsgStringBeyondEnd, name, i, offset);
      }
      starts[i] = offset;
    }
    QLN_TRY(findStringEnds(starts));
    return nullptr;
  }

  // Strings may share bytes (one may be the tail of another), so they are
  // measured from the last start down, each scan stopping where the previous
  // one began: every byte is looked at once however the offsets overlap.
  CErrorPtr findStringEnds(const std::vector<std::uint32_t>& starts) {
    std::vector<std::uint32_t> order(starts.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return starts[a] > starts[b]; });
    strings.resize(starts.size());
    std::size_t scannedFrom = size;
    const std::uint8_t* nulAfter = nullptr;
    for (const std::uint32_t i : order) {
      const std::size_t at = kHeaderBytes + starts[i];
      // Example: "hello" at 20 and its tail "lo" at 23. The scan for 23 finds the NUL at 25; the
      // scan for 20 covers 20 to 22, finds none and reuses 25. A duplicate start skips its scan.
      if (at < scannedFrom) {
        const void* nul = std::memchr(bytes + at, 0, scannedFrom - at);
        if (nul) nulAfter = static_cast<const std::uint8_t*>(nul);
        scannedFrom = at;
      }
      // Null only when no NUL follows this start anywhere up to the blob's end.
      if (!nulAfter) return QLN_ERROR(CXMLDataLoader::kMsgStringNoNul, name, i);
      strings[i] = std::string_view(reinterpret_cast<const char*>(bytes + at),
                                    static_cast<std::size_t>(nulAfter - (bytes + at)));
    }
    return nullptr;
  }

  // Tag, name and kind; a kind other than object or template fails.
  CErrorPtr readHead(std::size_t& pos, CHead& head) {
    head.start = pos;
    QLN_TRY(readString(pos, head.start, head.tag));
    QLN_TRY(readString(pos, head.start, head.name));
    // Bounds are checked as size - pos, which cannot underflow because pos never passes size.
    if (size - pos < kU8Bytes) return truncated(head.start);
    head.kind = bytes[pos];
    pos += kU8Bytes;
    if (head.kind != kKindObject && head.kind != kKindTemplate) {
      return QLN_ERROR(CXMLDataLoader::kMsgBadKind, name, head.start, head.kind);
    }
    return nullptr;
  }

  // A node under `parent`, at nesting level `depth`.
  CErrorPtr readChild(std::size_t& pos, int depth, CDataNode& parent) {
    // Caps recursion through nested children and template bodies; the root's children are at depth
    // 1.
    if (depth > CXMLDataLoader::kMaxNestingDepth) {
      return QLN_ERROR(CXMLDataLoader::kMsgTooDeep, name, CXMLDataLoader::kMaxNestingDepth, pos);
    }
    CHead head;
    QLN_TRY(readHead(pos, head));
    if (head.kind == kKindTemplate) {
      QLN_TRY(readTemplate(pos, head, depth, parent));
      return nullptr;
    }
    // Added before its content is read; on a failure the partial node stays in a tree that run()
    // then discards.
    CDataNode& node = parent.addChild(CDataNode(std::string(head.tag), std::string(head.name)));
    QLN_TRY(readObject(pos, head.start, depth, node));
    return nullptr;
  }

  // Attributes and children of an object node whose head ends at `pos`.
  CErrorPtr readObject(std::size_t& pos, std::size_t start, int depth, CDataNode& node) {
    std::uint16_t attributeCount = 0;
    QLN_TRY(readU16(pos, start, attributeCount));
    for (std::uint16_t i = 0; i < attributeCount; ++i) {
      std::string_view attrName;
      std::string_view attrValue;
      QLN_TRY(readString(pos, start, attrName));
      QLN_TRY(readString(pos, start, attrValue));
      node.attr(std::string(attrName), std::string(attrValue));
    }
    QLN_TRY(readChildren(pos, start, depth, node));
    return nullptr;
  }

  // Used for the root and every object node: a 16-bit count, then that many children one level
  // deeper.
  CErrorPtr readChildren(std::size_t& pos, std::size_t start, int depth, CDataNode& node) {
    std::uint16_t childCount = 0;
    QLN_TRY(readU16(pos, start, childCount));
    for (std::uint16_t i = 0; i < childCount; ++i) QLN_TRY(readChild(pos, depth + 1, node));
    return nullptr;
  }

  CErrorPtr readTemplate(std::size_t& pos, const CHead& head, int depth, CDataNode& parent) {
    std::string_view baseTag;
    QLN_TRY(readString(pos, head.start, baseTag));
    if (size - pos < kU32Bytes) return truncated(head.start);
    const std::uint32_t bodyLength = CLittleEndian::loadU32(bytes + pos);
    pos += kU32Bytes;
    const std::size_t bodyStart = pos;
    CHead bodyHead;
    QLN_TRY(readHead(pos, bodyHead));
    // The body must be an object whose tag equals the base tag.
    if (bodyHead.kind != kKindObject || bodyHead.tag != baseTag) {
      return QLN_ERROR(CXMLDataLoader::kMsgBodyNotBase, name, head.tag, baseTag);
    }
    CDataNode body{std::string(bodyHead.tag), std::string(bodyHead.name)};
    QLN_TRY(readObject(pos, bodyStart, depth + 1, body));
    // The stored length must equal the bytes the body took, counted from its head: 40 declared and
    // 38 read fails.
    if (pos - bodyStart != bodyLength) {
      return QLN_ERROR(CXMLDataLoader::kMsgBodyLength, name, head.tag, bodyLength, pos - bodyStart);
    }
    parent.addChild(CDataNode::makeTemplate(std::string(head.tag), std::move(body)));
    return nullptr;
  }

  CErrorPtr readU16(std::size_t& pos, std::size_t nodeStart, std::uint16_t& value) {
    if (size - pos < kU16Bytes) return truncated(nodeStart);
    // Little-endian: bytes 0x34 0x12 give 0x1234.
    value = static_cast<std::uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
    pos += kU16Bytes;
    return nullptr;
  }

  CErrorPtr readString(std::size_t& pos, std::size_t nodeStart, std::string_view& value) {
    std::uint16_t index = 0;
    QLN_TRY(readU16(pos, nodeStart, index));
    // Every string reference is an index into the table, checked against N before use.
    if (index >= strings.size()) {
      return QLN_ERROR(CXMLDataLoader::kMsgStringIndex, name, index, nodeStart, strings.size());
    }
    value = strings[index];
    return nullptr;
  }

  CErrorPtr truncated(std::size_t nodeStart) const {
    return QLN_ERROR(CXMLDataLoader::kMsgTruncatedNode, name, nodeStart);
  }

  const std::uint8_t* bytes;
  std::size_t size;
  std::string_view name;
  std::vector<std::string_view> strings;
};

}  // namespace

CErrorPtr CXMLDataLoader::loadXMLData(std::string_view resourceName, CObject& target,
                                      std::uint32_t flags) {
  const std::uint64_t started = CClock::counter();
  CResourceReader reader;
  QLN_TRY(reader.open(resourceName));
  std::span<const std::uint8_t> blob;
  std::vector<std::uint8_t> storage;
  QLN_TRY(reader.readAll(blob, storage));
  QLN_TRY(loadFromMemory(blob.data(), blob.size(), resourceName, target, flags));
  // Timing is logged only on success, since each QLN_TRY returns on failure first.
  const std::string nameText(resourceName);
  CDebugLog::instance().write(kLogTiming, nameText.c_str(),
                              CClock::seconds(started, CClock::counter()),
                              CClock::secondsSinceStart());
  return nullptr;
}

CErrorPtr CXMLDataLoader::loadFromMemory(const std::uint8_t* bytes, std::size_t size,
                                         std::string_view name, CObject& target,
                                         std::uint32_t flags) {
  CDataNode root{std::string(), std::string()};
  QLN_TRY(decode(bytes, size, name, root));
  QLN_TRY(create(root, target, flags));
  return nullptr;
}

CErrorPtr CXMLDataLoader::decode(const std::uint8_t* bytes, std::size_t size, std::string_view name,
                                 CDataNode& root) {
  CDecoder decoder(bytes, size, name);
  QLN_TRY(decoder.run(root));
  return nullptr;
}

CErrorPtr CXMLDataLoader::create(const CDataNode& root, CObject& target, std::uint32_t flags) {
  // Existing children are counted so a failed load releases only what it added.
  const std::size_t firstNew = target.children().size();
  if (CErrorPtr error = createAll(root, target, firstNew, flags)) {
    releaseFrom(target, firstNew);
    return QLN_PASS(error);
  }
  return nullptr;
}

CErrorPtr CXMLDataLoader::createAll(const CDataNode& root, CObject& target, std::size_t firstNew,
                                    std::uint32_t flags) {
  // Every node is created before any is initialised.
  for (const CDataNode& node : root.children()) QLN_TRY(target.createChild(node));
  if (flags & kFlagInitialize) {
    // By index, up to the loaded objects only: an object's init may add
    // further children to the target, which are its own to initialise.
    const std::size_t end = target.children().size();
    for (std::size_t i = firstNew; i < end; ++i) {
      QLN_TRY(target.children()[i]->initialize());
    }
  }
  return nullptr;
}

void CXMLDataLoader::releaseFrom(CObject& target, std::size_t firstNew) {
  // Released from the back; a release that fails is reported and ends the loop, which would
  // otherwise retry the same child forever.
  while (target.children().size() > firstNew) {
    if (CErrorPtr error = target.releaseChild(*target.children().back())) {
      error.report();
      return;
    }
  }
}

}  // namespace qln

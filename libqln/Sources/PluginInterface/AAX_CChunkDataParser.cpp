/*
 * Turns the parser's typed entries into the little-endian layout and reads them back. CWriter
 * appends to a growing byte vector; serialize walks the entries in their stored order and writes
 * each variant through it, and writeChunk copies that result into the host's data area. parse
 * drives a CReader, whose length check on every read is what stops short or lying input, and it
 * builds into a local vector, so the entries change only once the whole input, with no bytes left
 * over, has been accepted. The four find accessors share one template lookup, which scans the
 * entries one by one.
 */
#include "PluginInterface/AAX_CChunkDataParser.h"

#include <algorithm>
#include <bit>
#include <type_traits>
#include <unordered_set>

#include "Core/CLittleEndian.h"
#include "PluginInterface/AAX_Codes.h"

namespace qln {

namespace {

// Width of the one-byte type tag that starts each entry.
constexpr std::size_t kTypeBytes = 1;
// Version stamped on the chunk header, apart from kFormatVersion inside the data.
constexpr std::int32_t kChunkVersion = 1;

// Appends little-endian values to a byte vector.
class CWriter {
 public:
  void u8(std::uint8_t value) { bytes.push_back(value); }
  void u32(std::uint32_t value) {
    std::uint8_t word[CLittleEndian::kU32Bytes];
    CLittleEndian::storeU32(word, value);
    bytes.insert(bytes.end(), word, word + CLittleEndian::kU32Bytes);
  }
  void u64(std::uint64_t value) {
    std::uint8_t word[CLittleEndian::kU64Bytes];
    CLittleEndian::storeU64(word, value);
    bytes.insert(bytes.end(), word, word + CLittleEndian::kU64Bytes);
  }
  void text(std::string_view value) {
    // The byte count goes before the bytes, the form CReader::text expects when it reads them
    // back.
    u32(static_cast<std::uint32_t>(value.size()));
    bytes.insert(bytes.end(), value.begin(), value.end());
  }

  std::vector<std::uint8_t> bytes;
};

// Reads little-endian values; every read fails once the bytes run out.
class CReader {
 public:
  CReader(const std::uint8_t* data, std::size_t length) : next(data), left(length) {}

  bool u8(std::uint8_t& value) {
    // The check comes before the load, so a read never passes the end; a failed read leaves both
    // `value` and the position unchanged.
    if (left < kTypeBytes) return false;
    value = *next;
    skip(kTypeBytes);
    return true;
  }
  bool u32(std::uint32_t& value) {
    if (left < CLittleEndian::kU32Bytes) return false;
    value = CLittleEndian::loadU32(next);
    skip(CLittleEndian::kU32Bytes);
    return true;
  }
  bool u64(std::uint64_t& value) {
    if (left < CLittleEndian::kU64Bytes) return false;
    value = CLittleEndian::loadU64(next);
    skip(CLittleEndian::kU64Bytes);
    return true;
  }
  // A view into the read bytes.
  bool text(std::string_view& value) {
    std::uint32_t length = 0;
    // A count larger than the bytes left fails here, but the four count bytes have already been
    // consumed; every caller gives up on the first failure, so the moved position is never used.
    if (!u32(length) || left < length) return false;
    // The view points into the caller's buffer and is valid only while that buffer lives; parse
    // copies keys and strings into std::string before it keeps them.
    value = std::string_view(reinterpret_cast<const char*>(next), length);
    skip(length);
    return true;
  }
  bool atEnd() const { return left == 0; }

 private:
  void skip(std::size_t count) {
    next += count;
    left -= count;
  }

  const std::uint8_t* next;
  std::size_t left;
};

// Maps each variant alternative to its tag; the static_assert stops compilation if an alternative
// is added without a tag.
template <typename T>
std::uint8_t typeOf() {
  if constexpr (std::is_same_v<T, std::int32_t>) {
    return AAX_CChunkDataParser::kTypeInt32;
  } else if constexpr (std::is_same_v<T, float>) {
    return AAX_CChunkDataParser::kTypeFloat;
  } else if constexpr (std::is_same_v<T, double>) {
    return AAX_CChunkDataParser::kTypeDouble;
  } else {
    static_assert(std::is_same_v<T, std::string>);
    return AAX_CChunkDataParser::kTypeString;
  }
}

}  // namespace

std::vector<std::string_view> AAX_CChunkDataParser::keys() const {
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  for (const CEntry& item : entries) names.push_back(item.key);
  return names;
}

int AAX_CChunkDataParser::findInt32(std::string_view key, std::int32_t& value) const {
  return find(key, value);
}
int AAX_CChunkDataParser::findFloat(std::string_view key, float& value) const {
  return find(key, value);
}
int AAX_CChunkDataParser::findDouble(std::string_view key, double& value) const {
  return find(key, value);
}
int AAX_CChunkDataParser::findString(std::string_view key, std::string& value) const {
  return find(key, value);
}

std::vector<std::uint8_t> AAX_CChunkDataParser::serialize() const {
  CWriter out;
  out.u32(kFormatVersion);
  out.u32(static_cast<std::uint32_t>(entries.size()));
  for (const CEntry& item : entries) {
    // std::visit calls the lambda for whichever alternative the entry holds, so every entry is
    // written as tag, key, value.
    std::visit(
        [&out, &item](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          out.u8(typeOf<T>());
          out.text(item.key);
          // An int32 is written as its two's-complement bits, and parse casts them back: -1
          // becomes 0xFFFFFFFF, stored as FF FF FF FF.
          if constexpr (std::is_same_v<T, std::int32_t>) out.u32(static_cast<std::uint32_t>(value));
          // bit_cast writes the exact IEEE bits, so a value reads back bit for bit with no
          // conversion.
          if constexpr (std::is_same_v<T, float>) out.u32(std::bit_cast<std::uint32_t>(value));
          if constexpr (std::is_same_v<T, double>) out.u64(std::bit_cast<std::uint64_t>(value));
          if constexpr (std::is_same_v<T, std::string>) out.text(value);
        },
        item.value);
  }
  return std::move(out.bytes);
}

int AAX_CChunkDataParser::writeChunk(std::uint32_t identifier, AAX_CChunk& chunk) const {
  const std::vector<std::uint8_t> bytes = serialize();
  // Both checks come before any write, so a failure leaves the chunk untouched; the output always
  // holds at least the two header words, so null data always fails.
  if (chunk.data == nullptr || bytes.size() > chunk.capacity) return kResultChunkTooSmall;
  std::copy(bytes.begin(), bytes.end(), chunk.data);
  chunk.identifier = identifier;
  chunk.version = kChunkVersion;
  // The name is cleared to all zero bytes.
  chunk.name.fill('\0');
  chunk.size = static_cast<std::uint32_t>(bytes.size());
  return kResultNoError;
}

int AAX_CChunkDataParser::parse(const std::uint8_t* bytes, std::size_t length) {
  // A null pointer with zero length is let through; the version read then finds no bytes and
  // reports malformed data.
  if (bytes == nullptr && length > 0) return kResultMalformedChunkData;
  CReader in(bytes, length);
  std::uint32_t version = 0;
  std::uint32_t count = 0;
  // Only the exact format version is accepted.
  if (!in.u32(version) || version != kFormatVersion || !in.u32(count)) {
    return kResultMalformedChunkData;
  }
  std::vector<CEntry> read;
  // Holds views into `bytes`, which stay valid for the whole call; a key seen twice rejects the
  // entire input.
  std::unordered_set<std::string_view> seen;
  // `count` comes from outside: entries are added as they read, never
  // reserved up front.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t type = 0;
    std::string_view key;
    if (!in.u8(type) || !in.text(key) || !seen.insert(key).second) {
      return kResultMalformedChunkData;
    }
    CEntry item{std::string(key), CValue{}};
    std::uint32_t word = 0;
    std::uint64_t wide = 0;
    std::string_view text;
    // The type test and the value read share one condition, so an unknown tag and a short value
    // both fall through to the failure branch.
    if (type == kTypeInt32 && in.u32(word)) {
      item.value = static_cast<std::int32_t>(word);
    } else if (type == kTypeFloat && in.u32(word)) {
      item.value = std::bit_cast<float>(word);
    } else if (type == kTypeDouble && in.u64(wide)) {
      item.value = std::bit_cast<double>(wide);
    } else if (type == kTypeString && in.text(text)) {
      item.value = std::string(text);
    } else {
      return kResultMalformedChunkData;
    }
    read.push_back(std::move(item));
  }
  // Leftover bytes reject the input: a count of 0 followed by any further byte is malformed.
  if (!in.atEnd()) return kResultMalformedChunkData;
  // The only point where the entries change, reached only after every check above has passed.
  entries = std::move(read);
  return kResultNoError;
}

// Linear scan: an existing key keeps its position and takes the new value; a new key goes last.
void AAX_CChunkDataParser::add(std::string_view key, CValue value) {
  for (CEntry& item : entries) {
    if (item.key == key) {
      item.value = std::move(value);
      return;
    }
  }
  entries.push_back(CEntry{std::string(key), std::move(value)});
}

const AAX_CChunkDataParser::CEntry* AAX_CChunkDataParser::entry(std::string_view key) const {
  for (const CEntry& item : entries) {
    if (item.key == key) return &item;
  }
  return nullptr;
}

template <typename T>
int AAX_CChunkDataParser::find(std::string_view key, T& value) const {
  const CEntry* item = entry(key);
  if (item == nullptr) return kResultEntryNotFound;
  // get_if does not convert between types, so a float entry fails findDouble with a type mismatch
  // instead of widening.
  const T* held = std::get_if<T>(&item->value);
  if (held == nullptr) return kResultEntryTypeMismatch;
  value = *held;
  return kResultNoError;
}

}  // namespace qln

/*
 * Serialises a preset, which is a name plus a key-sorted map of opaque byte records, and builds
 * and parses the parameter records kept in those entries. write emits the name, the entry count,
 * then each key, length and bytes in map order. read parses into a local preset, checks that keys
 * strictly increase and that each entry's bytes exist, and moves it into *this only at the end, so
 * a failed read leaves the preset as it was. makeEntry and readEntry frame a definition path ahead
 * of a CAudioParamStorage record, and the block methods wrap the whole record through
 * CAudioPresetBlock.
 */
#include "Audio/CAudioPreset.h"

#include <algorithm>

#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPresetBlock.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"

namespace qln {

namespace {

// Entry bytes are read in pieces of at most this size, so a hostile length
// costs no more memory than the data behind it.
constexpr std::size_t kReadChunk = 65536;

// When the stream reports how many bytes it still holds, a length beyond that is refused before
// anything is allocated. Otherwise the buffer grows one piece at a time, so a false length fails
// on the read after at most one extra chunk. For example, length 150000 reads pieces of 65536,
// 65536 and 18928.
CErrorPtr readEntryBytes(CInputStream& stream, std::uint32_t length, std::string_view preset,
                         std::string_view key, std::vector<std::uint8_t>& bytes) {
  std::size_t available = 0;
  if (stream.getDirectMemory(available) && available < length) {
    return QLN_ERROR(CAudioPreset::kMsgEntryOverrun, preset, key, length);
  }
  bytes.clear();
  while (bytes.size() < length) {
    const std::size_t at = bytes.size();
    const std::size_t piece = std::min<std::size_t>(kReadChunk, length - at);
    bytes.resize(at + piece);
    // A failing read is reported as an overrun of this entry, not as the stream's own error.
    if (stream.read(bytes.data() + at, piece)) {
      return QLN_ERROR(CAudioPreset::kMsgEntryOverrun, preset, key, length);
    }
  }
  return nullptr;
}

}  // namespace

// For "7:Warm Pad" this gives "7", and for "A:B:C" it gives "A", because only the first separator
// counts.
std::string_view CAudioPreset::prefixOf(std::string_view fullName) {
  const std::size_t colon = fullName.find(kPrefixSeparator);
  return colon == std::string_view::npos ? std::string_view() : fullName.substr(0, colon);
}

// For "A:B:C" this gives "B:C"; a name with no separator is returned whole.
std::string_view CAudioPreset::displayNameOf(std::string_view fullName) {
  const std::size_t colon = fullName.find(kPrefixSeparator);
  return colon == std::string_view::npos ? fullName : fullName.substr(colon + 1);
}

const std::vector<std::uint8_t>* CAudioPreset::entry(std::string_view key) const {
  // The transparent comparator lets find take the string_view without building a temporary
  // std::string.
  const auto found = entryMap.find(key);
  return found == entryMap.end() ? nullptr : &found->second;
}

void CAudioPreset::setEntry(std::string_view key, std::vector<std::uint8_t> record) {
  // An existing record under the same key is replaced, not kept.
  entryMap.insert_or_assign(std::string(key), std::move(record));
}

CErrorPtr CAudioPreset::setParamEntry(std::string_view key, std::string_view definitionPath,
                                      const CAudioParamStorage& storage, std::int32_t group) {
  std::vector<std::uint8_t> record;
  // The record is built completely before setEntry, so a failed save leaves the preset's entries
  // unchanged.
  QLN_TRY(makeEntry(definitionPath, storage, group, record));
  setEntry(key, std::move(record));
  return nullptr;
}

CErrorPtr CAudioPreset::makeEntry(std::string_view definitionPath,
                                  const CAudioParamStorage& storage, std::int32_t group,
                                  std::vector<std::uint8_t>& record) {
  CWriteSeqBuffer out;
  QLN_TRY(out.writeString(definitionPath));
  QLN_TRY(storage.save(out, group));
  out.copyTo(record);
  return nullptr;
}

// Only the leading string is parsed; the storage bytes after it are not checked here.
CErrorPtr CAudioPreset::readEntryPath(std::span<const std::uint8_t> record,
                                      std::string& definitionPath) {
  CMemoryReaderStatic reader(record.data(), record.size());
  std::string path;
  QLN_TRY(reader.readString(path));
  definitionPath = std::move(path);
  return nullptr;
}

CErrorPtr CAudioPreset::readEntry(std::span<const std::uint8_t> record, std::string& definitionPath,
                                  CAudioParamStorage& storage) {
  CMemoryReaderStatic reader(record.data(), record.size());
  std::string path;
  QLN_TRY(reader.readString(path));
  // The load goes into a copy that keeps the caller's layout, so `storage` is replaced only after
  // the load and the trailing check both pass.
  CAudioParamStorage read(storage);
  QLN_TRY(read.load(reader));
  std::size_t left = 0;
  // Bytes left after the storage record make the whole record invalid.
  if (reader.getDirectMemory(left) && left > 0) {
    return QLN_ERROR(kMsgEntryTrailing, path, static_cast<unsigned long>(left));
  }
  definitionPath = std::move(path);
  storage = std::move(read);
  return nullptr;
}

CErrorPtr CAudioPreset::write(COutputStream& stream) const {
  QLN_TRY(stream.writeString(presetName));
  QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(entryMap.size())));
  for (const auto& [key, record] : entryMap) {
    QLN_TRY(stream.writeString(key));
    QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(record.size())));
    QLN_TRY(stream.write(record.data(), record.size()));
  }
  return nullptr;
}

CErrorPtr CAudioPreset::read(CInputStream& stream) {
  CAudioPreset preset;
  std::uint32_t count = 0;
  QLN_TRY(stream.readString(preset.presetName));
  QLN_TRY(stream.readU32(count));
  for (std::uint32_t e = 0; e < count; ++e) {
    std::string key;
    std::uint32_t length = 0;
    QLN_TRY(stream.readString(key));
    // Because keys must strictly increase, one comparison with the last key taken catches both a
    // repeat ("b" after "b") and a step back ("a" after "b").
    if (!preset.entryMap.empty()) {
      const std::string& last = preset.entryMap.rbegin()->first;
      if (key == last) return QLN_ERROR(kMsgDuplicateKey, preset.presetName, key);
      if (key < last) return QLN_ERROR(kMsgKeyOrder, preset.presetName, key, last);
    }
    QLN_TRY(stream.readU32(length));
    std::vector<std::uint8_t> bytes;
    QLN_TRY(readEntryBytes(stream, length, preset.presetName, key, bytes));
    // Each key is greater than every key already present, so the end hint makes the insertion
    // constant-time.
    preset.entryMap.emplace_hint(preset.entryMap.end(), std::move(key), std::move(bytes));
  }
  *this = std::move(preset);
  return nullptr;
}

CErrorPtr CAudioPreset::writeBlock(COutputStream& stream) const {
  return CAudioPresetBlock::write(stream, kBlockId,
                                  [this](COutputStream& out) { return write(out); });
}

CErrorPtr CAudioPreset::readBlock(CInputStream& stream) {
  return CAudioPresetBlock::read(
      stream, kBlockId, kMsgTrailing, *this,
      [](CAudioPreset& preset, CInputStream& reader) { return preset.read(reader); });
}

}  // namespace qln

/*
 * Locates and rewrites the float values inside saved parameter records, for tests that plant
 * values a host state should never carry. storedValueOffsets walks one record's header and groups
 * to find where each double sits; overwriteStoredValue patches one of them in a copy of a preset
 * entry; patchedProgramChunk decompresses a whole program chunk, reads the preset, patches it and
 * compresses it again under the same block id.
 */
#include "support/StoredValues.h"

#include <bit>
#include <string>

#include "Audio/CAudioPreset.h"
#include "Core/CLittleEndian.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"

namespace qln::test {

namespace {

constexpr std::size_t kU32Bytes = CLittleEndian::kU32Bytes;
constexpr std::size_t kDoubleBytes = CLittleEndian::kU64Bytes;
// Storage record header: version, element size, data type, group count.
constexpr std::size_t kElementSizeAt = 1 * kU32Bytes;
constexpr std::size_t kDataTypeAt = 2 * kU32Bytes;
constexpr std::size_t kGroupCountAt = 3 * kU32Bytes;
constexpr std::size_t kHeaderBytes = 4 * kU32Bytes;
constexpr std::uint32_t kFloatData = 0;

}  // namespace

std::vector<std::size_t> storedValueOffsets(const std::vector<std::uint8_t>& record) {
  std::vector<std::size_t> offsets;
  CMemoryReaderStatic reader(record.data(), record.size());
  std::string path;
  std::size_t left = 0;
  // The reader reports how many bytes remain after the path, so the header starts at the record
  // size minus that count.
  if (reader.readString(path) || !reader.getDirectMemory(left) || left < kHeaderBytes) {
    return offsets;
  }
  std::size_t at = record.size() - left;
  const std::uint8_t* header = record.data() + at;
  if (CLittleEndian::loadU32(header + kDataTypeAt) != kFloatData) return offsets;
  const std::uint32_t elementSize = CLittleEndian::loadU32(header + kElementSizeAt);
  const std::uint32_t groups = CLittleEndian::loadU32(header + kGroupCountAt);
  at += kHeaderBytes;
  // Each group is a 32-bit element count followed by count times element size doubles; both loops
  // stop at the record's end, so a truncated record yields only the offsets that fit. For example,
  // with the path taking 10 bytes, the header ends at 26, a group count of 3 with element size 2
  // sits at 26, and its six doubles sit at 30, 38, ..., 70.
  for (std::uint32_t group = 0; group < groups && at + kU32Bytes <= record.size(); ++group) {
    const std::uint64_t count =
        std::uint64_t{CLittleEndian::loadU32(record.data() + at)} * elementSize;
    at += kU32Bytes;
    for (std::uint64_t value = 0; value < count && at + kDoubleBytes <= record.size();
         ++value, at += kDoubleBytes) {
      offsets.push_back(at);
    }
  }
  return offsets;
}

bool overwriteStoredValue(CAudioPreset& preset, std::string_view key, std::size_t index,
                          double value) {
  const std::vector<std::uint8_t>* found = preset.entry(key);
  if (!found) return false;
  std::vector<std::uint8_t> record = *found;
  const std::vector<std::size_t> offsets = storedValueOffsets(record);
  if (index >= offsets.size()) return false;
  CLittleEndian::storeU64(record.data() + offsets[index], std::bit_cast<std::uint64_t>(value));
  preset.setEntry(key, std::move(record));
  return true;
}

std::vector<std::uint8_t> patchedProgramChunk(const std::vector<std::uint8_t>& chunk,
                                              std::string_view key, std::size_t index,
                                              double value) {
  CMemoryReaderStatic block(chunk.data(), chunk.size());
  std::vector<std::uint8_t> record;
  if (block.readCompressedData(record, CAudioPreset::kBlockId)) return {};
  CMemoryReaderStatic reader(record.data(), record.size());
  CAudioPreset preset;
  if (preset.read(reader) || !overwriteStoredValue(preset, key, index, value)) return {};
  CWriteSeqBuffer patched;
  CWriteSeqBuffer out;
  if (preset.write(patched) || patched.writeCompressedTo(out, CAudioPreset::kBlockId)) return {};
  std::vector<std::uint8_t> bytes;
  out.copyTo(bytes);
  return bytes;
}

}  // namespace qln::test

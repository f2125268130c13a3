#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qln {
class CAudioPreset;
}

namespace qln::test {

// Byte offsets of the float values in a saved parameter record (the
// definition path, then the storage record), in storage order; none for
// string and raw data or a record that does not read.
std::vector<std::size_t> storedValueOffsets(const std::vector<std::uint8_t>& record);

// Overwrites float value `index` (in storage order) of the entry `key` of
// `preset`; false when the entry has no such value.
bool overwriteStoredValue(CAudioPreset& preset, std::string_view key, std::size_t index,
                          double value);

// A host's program chunk (an "aprs" block) with float value `index` of the
// entry `key` overwritten; empty when the chunk does not read or has no such
// value.
std::vector<std::uint8_t> patchedProgramChunk(const std::vector<std::uint8_t>& chunk,
                                              std::string_view key, std::size_t index,
                                              double value);

}  // namespace qln::test

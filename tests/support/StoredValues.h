#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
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

// A stored value no parameter of a host state allows, at float value `index`
// of the entry `key`.
struct CHostileStoredValue {
  const char* key;
  std::size_t index;
  double value;
};

// What the bindings must refuse in a host state: non-finite values, values
// far out of range, a silent gain (0 as a linear factor) and a choice
// between two states.
inline constexpr CHostileStoredValue kHostileStateValues[] = {
    {"oversampling", 0, std::numeric_limits<double>::quiet_NaN()},
    {"oversampling", 0, 1e308},
    {"oversampling", 0, -1e308},
    {"modEmberline.voltage", 0, 0.0},
    {"modEmberline.current", 0, std::numeric_limits<double>::infinity()},
    {"modEmberline.current", 0, 1e308},
    {"modEmberline.eq-gain", 1, 1e308},
    {"modOutGain.gain", 0, 1e308},
    {"modOutGain.gain", 0, -1e308},
    {"modEmberline.koren-model", 0, -std::numeric_limits<double>::infinity()},
    {"modEmberline.mode", 0, 0.5},
};

}  // namespace qln::test

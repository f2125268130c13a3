#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "PluginInterface/AAX_CChunk.h"

namespace qln {

// Typed values under text keys, written to and read from a chunk's data.
// Layout, little-endian: u32 format version (1), u32 entry count, then per
// entry a u8 type (1 int32, 2 float, 3 double, 4 string), the key as a u32
// byte count and UTF-8 bytes, and the value (4 bytes, 4 bytes, 8 bytes of
// the IEEE-754 value, or a u32 byte count and UTF-8 bytes).
// Plug-in side; not shared between threads.
class AAX_CChunkDataParser {
 public:
  static constexpr std::uint32_t kFormatVersion = 1;
  static constexpr std::uint8_t kTypeInt32 = 1;
  static constexpr std::uint8_t kTypeFloat = 2;
  static constexpr std::uint8_t kTypeDouble = 3;
  static constexpr std::uint8_t kTypeString = 4;

  // A value under an existing key replaces it, keeping its place.
  void addInt32(std::string_view key, std::int32_t value) { add(key, value); }
  void addFloat(std::string_view key, float value) { add(key, value); }
  void addDouble(std::string_view key, double value) { add(key, value); }
  void addString(std::string_view key, std::string_view value) { add(key, std::string(value)); }
  void clear() { entries.clear(); }
  std::size_t entryCount() const { return entries.size(); }
  // The keys in the order they were added or read.
  std::vector<std::string_view> keys() const;

  // kResultNoError, kResultEntryNotFound, or kResultEntryTypeMismatch when the
  // key holds another type; `value` is untouched unless found.
  int findInt32(std::string_view key, std::int32_t& value) const;
  int findFloat(std::string_view key, float& value) const;
  int findDouble(std::string_view key, double& value) const;
  int findString(std::string_view key, std::string& value) const;

  // The serialised entries.
  std::vector<std::uint8_t> serialize() const;
  // Writes the entries into `chunk`'s data area and sets its identifier,
  // version 1, an empty name and its size: kResultNoError, or
  // kResultChunkTooSmall with the chunk untouched.
  int writeChunk(std::uint32_t identifier, AAX_CChunk& chunk) const;
  // Replaces the entries with those of `bytes`: kResultNoError, or
  // kResultMalformedChunkData with the entries untouched.
  int parse(const std::uint8_t* bytes, std::size_t length);
  int loadChunk(const AAX_CChunk& chunk) { return parse(chunk.data, chunk.size); }

 private:
  using CValue = std::variant<std::int32_t, float, double, std::string>;
  struct CEntry {
    std::string key;
    CValue value;
  };

  void add(std::string_view key, CValue value);
  const CEntry* entry(std::string_view key) const;

  template <typename T>
  int find(std::string_view key, T& value) const;

  std::vector<CEntry> entries;
};

}  // namespace qln

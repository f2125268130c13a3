#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/CError.h"
#include "Core/CLittleEndian.h"

namespace qln {

class CAudioParamStorage;
class CInputStream;
class COutputStream;

// A preset: a name ("<registry id>:<display name>") and a map from stored
// parameter names (keys) to saved parameter records. Each record is the
// parameter's definition path followed by its storage record; the preset
// keeps it as opaque bytes.
//
// Record: name (string), u32 entry count, then per entry in increasing byte
// order of the keys: key (string), u32 length, length bytes. Reading refuses
// keys that are not strictly increasing rather than sorting them: only a
// damaged or foreign record has them, and accepting it would make reading
// and writing disagree on its bytes.
//
// A value type, not synchronised: its owner guards it.
class CAudioPreset {
 public:
  // Stored as a data item or in the host state, a preset is a compressed
  // data block with this ID.
  static constexpr std::uint32_t kBlockId = CLittleEndian::packChars("aprs");
  // Separates the registry id from the display name.
  static constexpr char kPrefixSeparator = ':';

  static constexpr const char* kMsgDuplicateKey =
      "@qlnstr_CAudioPreset_read_DuplicateKey Preset '%1' holds the key '%2' twice.";
  static constexpr const char* kMsgKeyOrder =
      "@qlnstr_CAudioPreset_read_KeyOrder Preset '%1': key '%2' is out of order after '%3'.";
  static constexpr const char* kMsgEntryOverrun =
      "@qlnstr_CAudioPreset_read_EntryOverrun Preset '%1': entry '%2' claims %3 bytes that the "
      "record does not hold.";
  static constexpr const char* kMsgEntryTrailing =
      "@qlnstr_CAudioPreset_readEntry_Trailing Parameter record of '%1' has %2 bytes after its "
      "storage record.";
  static constexpr const char* kMsgTrailing =
      "@qlnstr_CAudioPreset_readBlock_Trailing %1 bytes follow the record in the block.";

  CAudioPreset() = default;
  explicit CAudioPreset(std::string_view initialName) : presetName(initialName) {}

  const std::string& name() const { return presetName; }
  void setName(std::string_view newName) { presetName = newName; }
  // The part of a name before its first ':'; empty when there is none.
  static std::string_view prefixOf(std::string_view fullName);
  // The part after the first ':'; the whole name when there is none.
  static std::string_view displayNameOf(std::string_view fullName);
  std::string_view prefix() const { return prefixOf(presetName); }
  std::string_view displayName() const { return displayNameOf(presetName); }

  // Key -> record, in increasing byte order of the keys.
  const std::map<std::string, std::vector<std::uint8_t>, std::less<>>& entries() const {
    return entryMap;
  }
  // Null when the preset has no entry of that key.
  const std::vector<std::uint8_t>* entry(std::string_view key) const;
  void setEntry(std::string_view key, std::vector<std::uint8_t> record);
  // Saves group `group` (-1: all groups) of `storage` as the entry `key`,
  // defined by the definition at `definitionPath`.
  CErrorPtr setParamEntry(std::string_view key, std::string_view definitionPath,
                          const CAudioParamStorage& storage, std::int32_t group);

  // A saved parameter record: the definition path, then the storage record.
  static CErrorPtr makeEntry(std::string_view definitionPath, const CAudioParamStorage& storage,
                             std::int32_t group, std::vector<std::uint8_t>& record);
  // The definition path at the start of a saved parameter record.
  static CErrorPtr readEntryPath(std::span<const std::uint8_t> record, std::string& definitionPath);
  // Reads a whole saved parameter record. `storage` must have the layout of
  // the parameter's definition; it and `definitionPath` change only when the
  // whole record was read.
  static CErrorPtr readEntry(std::span<const std::uint8_t> record, std::string& definitionPath,
                             CAudioParamStorage& storage);

  CErrorPtr write(COutputStream& stream) const;
  // Reads and checks a whole preset record before replacing this preset.
  CErrorPtr read(CInputStream& stream);
  // The record in an "aprs" compressed data block.
  CErrorPtr writeBlock(COutputStream& stream) const;
  // An "aprs" block holding exactly one preset record.
  CErrorPtr readBlock(CInputStream& stream);

  bool operator==(const CAudioPreset& other) const = default;

 private:
  std::string presetName;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> entryMap;
};

}  // namespace qln

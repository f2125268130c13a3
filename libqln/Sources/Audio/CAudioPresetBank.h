#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioPreset.h"
#include "Core/CError.h"
#include "Core/CLittleEndian.h"

namespace qln {

class CInputStream;
class COutputStream;

// A named list of presets. Record: name (string), u32 preset count, then the
// preset records (CAudioPreset). A stored preset list (the store of an
// enumerated registry) is a u32 version word followed by a bank record.
//
// A value type, not synchronised: its owner guards it.
class CAudioPresetBank {
 public:
  // Compressed data block IDs of a bank and of a stored preset list.
  static constexpr std::uint32_t kBlockId = CLittleEndian::packChars("abnk");
  static constexpr std::uint32_t kListBlockId = CLittleEndian::packChars("alst");
  static constexpr std::uint32_t kListVersion = 1;

  static constexpr const char* kMsgListVersion =
      "@qlnstr_CAudioPresetBank_readList_VersionError Unsupported preset list version %1.";
  static constexpr const char* kMsgTrailing =
      "@qlnstr_CAudioPresetBank_readBlock_Trailing %1 bytes follow the record in the block.";

  CAudioPresetBank() = default;
  explicit CAudioPresetBank(std::string_view initialName) : bankName(initialName) {}

  const std::string& name() const { return bankName; }
  void setName(std::string_view newName) { bankName = newName; }
  const std::vector<CAudioPreset>& presets() const { return presetList; }
  std::vector<CAudioPreset>& presets() { return presetList; }
  std::size_t size() const { return presetList.size(); }
  void addPreset(CAudioPreset preset) { presetList.push_back(std::move(preset)); }

  CErrorPtr write(COutputStream& stream) const;
  // Reads and checks a whole bank record before replacing this bank.
  CErrorPtr read(CInputStream& stream);
  // The version word, then the bank record.
  CErrorPtr writeList(COutputStream& stream) const;
  CErrorPtr readList(CInputStream& stream);

  // The record in an "abnk" block, the list in an "alst" block.
  CErrorPtr writeBlock(COutputStream& stream) const;
  CErrorPtr readBlock(CInputStream& stream);
  CErrorPtr writeListBlock(COutputStream& stream) const;
  CErrorPtr readListBlock(CInputStream& stream);

  bool operator==(const CAudioPresetBank& other) const = default;

 private:
  CErrorPtr readBankBlock(CInputStream& stream, std::uint32_t blockId, bool isList);

  std::string bankName;
  std::vector<CAudioPreset> presetList;
};

}  // namespace qln

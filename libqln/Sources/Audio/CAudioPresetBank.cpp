/*
 * Serialises a bank, which is a name and an ordered list of presets, either bare or as a versioned
 * "list" record, and wraps either form in a compressed block through CAudioPresetBlock. Reading
 * works on a local bank that replaces *this only when every preset has been read, so a failure
 * leaves the bank untouched. readBlock and readListBlock share readBankBlock, which picks the
 * inner reader from a flag.
 */
#include "Audio/CAudioPresetBank.h"

#include "Audio/CAudioPresetBlock.h"

namespace qln {

CErrorPtr CAudioPresetBank::write(COutputStream& stream) const {
  QLN_TRY(stream.writeString(bankName));
  QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(presetList.size())));
  // Presets are written in list order, and read rebuilds the list in that same order.
  for (const CAudioPreset& preset : presetList) QLN_TRY(preset.write(stream));
  return nullptr;
}

CErrorPtr CAudioPresetBank::read(CInputStream& stream) {
  CAudioPresetBank bank;
  std::uint32_t count = 0;
  QLN_TRY(stream.readString(bank.bankName));
  QLN_TRY(stream.readU32(count));
  // No reserve(count): every preset takes bytes of the record, so the list
  // grows only as far as the data goes.
  for (std::uint32_t p = 0; p < count; ++p) {
    CAudioPreset preset;
    // The first preset that fails to read aborts the whole bank read.
    QLN_TRY(preset.read(stream));
    bank.presetList.push_back(std::move(preset));
  }
  *this = std::move(bank);
  return nullptr;
}

CErrorPtr CAudioPresetBank::writeList(COutputStream& stream) const {
  // The version word comes before the bank record, so readList can refuse an unknown format before
  // parsing anything else.
  QLN_TRY(stream.writeU32(kListVersion));
  QLN_TRY(write(stream));
  return nullptr;
}

CErrorPtr CAudioPresetBank::readList(CInputStream& stream) {
  std::uint32_t version = 0;
  QLN_TRY(stream.readU32(version));
  // Only kListVersion is accepted; any other value fails before the bank is touched.
  if (version != kListVersion) return QLN_ERROR(kMsgListVersion, version);
  QLN_TRY(read(stream));
  return nullptr;
}

CErrorPtr CAudioPresetBank::writeBlock(COutputStream& stream) const {
  return CAudioPresetBlock::write(stream, kBlockId,
                                  [this](COutputStream& out) { return write(out); });
}

CErrorPtr CAudioPresetBank::writeListBlock(COutputStream& stream) const {
  return CAudioPresetBlock::write(stream, kListBlockId,
                                  [this](COutputStream& out) { return writeList(out); });
}

CErrorPtr CAudioPresetBank::readBlock(CInputStream& stream) {
  return readBankBlock(stream, kBlockId, false);
}

CErrorPtr CAudioPresetBank::readListBlock(CInputStream& stream) {
  return readBankBlock(stream, kListBlockId, true);
}

// Both block kinds share the same trailing-byte check and replace-on-success behaviour; only the
// block ID and the inner reader differ.
CErrorPtr CAudioPresetBank::readBankBlock(CInputStream& stream, std::uint32_t blockId,
                                          bool isList) {
  return CAudioPresetBlock::read(stream, blockId, kMsgTrailing, *this,
                                 [isList](CAudioPresetBank& bank, CInputStream& reader) {
                                   return isList ? bank.readList(reader) : bank.read(reader);
                                 });
}

}  // namespace qln

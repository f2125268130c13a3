#include "Audio/CAudioPresetBank.h"

#include "Core/CInputStream.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"

namespace qln {

CErrorPtr CAudioPresetBank::write(COutputStream& stream) const {
  QLN_TRY(stream.writeString(bankName));
  QLN_TRY(stream.writeU32(static_cast<std::uint32_t>(presetList.size())));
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
    QLN_TRY(preset.read(stream));
    bank.presetList.push_back(std::move(preset));
  }
  *this = std::move(bank);
  return nullptr;
}

CErrorPtr CAudioPresetBank::writeList(COutputStream& stream) const {
  QLN_TRY(stream.writeU32(kListVersion));
  QLN_TRY(write(stream));
  return nullptr;
}

CErrorPtr CAudioPresetBank::readList(CInputStream& stream) {
  std::uint32_t version = 0;
  QLN_TRY(stream.readU32(version));
  if (version != kListVersion) return QLN_ERROR(kMsgListVersion, version);
  QLN_TRY(read(stream));
  return nullptr;
}

CErrorPtr CAudioPresetBank::writeBlock(COutputStream& stream) const {
  CWriteSeqBuffer out;
  QLN_TRY(write(out));
  QLN_TRY(out.writeCompressedTo(stream, kBlockId));
  return nullptr;
}

CErrorPtr CAudioPresetBank::writeListBlock(COutputStream& stream) const {
  CWriteSeqBuffer out;
  QLN_TRY(writeList(out));
  QLN_TRY(out.writeCompressedTo(stream, kListBlockId));
  return nullptr;
}

CErrorPtr CAudioPresetBank::readBlock(CInputStream& stream) {
  QLN_TRY(readBankBlock(stream, kBlockId, false));
  return nullptr;
}

CErrorPtr CAudioPresetBank::readListBlock(CInputStream& stream) {
  QLN_TRY(readBankBlock(stream, kListBlockId, true));
  return nullptr;
}

CErrorPtr CAudioPresetBank::readBankBlock(CInputStream& stream, std::uint32_t blockId,
                                          bool isList) {
  std::vector<std::uint8_t> bytes;
  QLN_TRY(stream.readCompressedData(bytes, blockId));
  CMemoryReaderStatic reader(bytes.data(), bytes.size());
  CAudioPresetBank bank;
  QLN_TRY(isList ? bank.readList(reader) : bank.read(reader));
  std::size_t left = 0;
  if (reader.getDirectMemory(left) && left > 0) {
    return QLN_ERROR(kMsgTrailing, static_cast<unsigned long>(left));
  }
  *this = std::move(bank);
  return nullptr;
}

}  // namespace qln

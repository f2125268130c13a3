/*
 * Builds compressed data blocks: packString serializes text with CWriteSeqBuffer::writeString and
 * hands the bytes to packBytes, which packs the four-character ID into a u32 with
 * CLittleEndian::packChars and writes the payload as compressed data under it.
 */
#include "CResourcePacker.h"

#include "Core/CLittleEndian.h"
#include "Core/CWriteSeqBuffer.h"

namespace qln {

CErrorPtr CResourcePacker::packString(std::string_view id, std::string_view text,
                                      std::vector<std::uint8_t>& block) {
  CWriteSeqBuffer payload;
  QLN_TRY(payload.writeString(text));
  std::vector<std::uint8_t> bytes;
  payload.copyTo(bytes);
  QLN_TRY(packBytes(id, bytes, block));
  return nullptr;
}

CErrorPtr CResourcePacker::packBytes(std::string_view id, std::span<const std::uint8_t> payload,
                                     std::vector<std::uint8_t>& block) {
  std::uint32_t packedId = 0;
  QLN_TRY(parseId(id, packedId));
  CWriteSeqBuffer out;
  QLN_TRY(out.writeCompressedData(payload, packedId));
  out.copyTo(block);
  return nullptr;
}

// Removes only one line end: "a\r\n" becomes "a", "a\n\n" becomes "a\n", and a lone trailing "\r"
// is kept.
std::string_view CResourcePacker::withoutLineEnd(std::string_view text) {
  if (text.ends_with('\n')) {
    text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
  }
  return text;
}

CErrorPtr CResourcePacker::parseId(std::string_view text, std::uint32_t& id) {
  if (text.size() != CLittleEndian::kU32Bytes) return QLN_ERROR(kMsgBadId, text);
  // The zero-filled extra byte leaves the four copied characters NUL-terminated.
  char code[CLittleEndian::kU32Bytes + 1] = {};
  text.copy(code, text.size());
  id = CLittleEndian::packChars(code);
  return nullptr;
}

}  // namespace qln

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/CError.h"

namespace qln {

// A source of bytes with a read/skip contract, and the decoders of the
// framework's stream encodings: little-endian numbers, length-prefixed UTF-8
// strings and compressed data blocks (zlib and LZ4). Every decoder leaves its
// output untouched when it fails. One thread at a time.
class CInputStream {
 public:
  // Largest run that skip() reads and discards at once.
  static constexpr std::size_t kSkipChunk = 32768;
  // Longest stream string in bytes.
  static constexpr std::int32_t kMaxStringBytes = 61440;
  // Strings up to this many bytes are read into a buffer on the stack.
  static constexpr std::int32_t kStackStringBytes = 64;
  // No LZ4 sequence turns one input byte into more than 255 output bytes, so a
  // block claiming more is corrupt; checking this bounds what a hostile length
  // can make us allocate.
  static constexpr std::uint64_t kLz4MaxExpansion = 255;

  static constexpr const char* kMsgStringDataTooLong =
      "@qlnstr_CInputStream_readString_StringDataTooLong String length %1 too long in "
      "readString().";
  static constexpr const char* kMsgInvalidId =
      "@qlnstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when reading "
      "compressed data (expected %1, read %2).";
  static constexpr const char* kMsgHeadCheck =
      "@qlnstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading "
      "compressed data (expected %1, read %2).";
  static constexpr const char* kMsgLz4InvalidId =
      "@qlnstr_CInputStream_readCompressedDataLZ4_InvalidData Invalid ID encountered when reading "
      "compressed data (expected %1, read %2).";
  static constexpr const char* kMsgLz4HeadCheck =
      "@qlnstr_CInputStream_readCompressedDataLZ4_HeadCRC Invalid CRC encountered when reading "
      "compressed data (expected %1, read %2).";
  static constexpr const char* kMsgLz4InvalidLengths =
      "@qlnstr_CInputStream_readCompressedDataLZ4_InvalidLengths Invalid lengths encountered when "
      "reading compressed data (uncompressed %1 bytes, compressed %2 bytes).";
  static constexpr const char* kMsgLz4InvalidData =
      "@qlnstr_CInputStream_readCompressedDataLZ4_InvalidData2 Invalid uncompressed data "
      "(expected %1 bytes, read %2).";

  virtual ~CInputStream() = default;

  // The bytes at the current position, with their count in `available`, when
  // the stream holds them in memory; null otherwise. Valid until the next
  // operation on the stream.
  virtual const std::uint8_t* getDirectMemory(std::size_t& available);
  // Moves n bytes on; n < 1 does nothing. The default reads and discards.
  virtual CErrorPtr skip(std::int64_t n);
  // Reads exactly n bytes or fails.
  virtual CErrorPtr read(void* buffer, std::size_t n) = 0;
  // Reads up to n bytes; fewer only where the data ends, which is no error.
  // The default reads exactly n bytes, for streams that cannot tell where
  // their data ends.
  virtual CErrorPtr readStreamed(void* buffer, std::size_t n, std::size_t& bytesRead);

  CErrorPtr readU32(std::uint32_t& value);
  CErrorPtr readI32(std::int32_t& value);
  CErrorPtr readU64(std::uint64_t& value);
  CErrorPtr readDouble(double& value);

  // A u32 byte count, then that many bytes of UTF-8. The decoded code points
  // come back re-encoded as UTF-8; bytes that start no sequence are dropped,
  // and a sequence cut off by the end of the data ends the string.
  CErrorPtr readString(std::string& out);

  // A compressed data block (ID, length, head check, zlib stream) whose ID
  // must be `expectedId`, as CLittleEndian::packChars gives it.
  CErrorPtr readCompressedData(std::vector<std::uint8_t>& out, std::uint32_t expectedId);
  // The LZ4 variant of the compressed data block.
  CErrorPtr readCompressedDataLZ4(std::vector<std::uint8_t>& out, std::uint32_t expectedId);

  // The check word that guards a compressed data block's lengths: zlib's
  // Adler-32 of their bytes, starting from 1.
  static std::uint32_t headCheck(const std::uint8_t* bytes, std::size_t n);

 private:
  // Reads n bytes into `out`, growing it as the data arrives, so a length
  // taken from the data costs no more memory than the data behind it.
  CErrorPtr readGrowing(std::size_t n, std::vector<std::uint8_t>& out);
};

}  // namespace qln

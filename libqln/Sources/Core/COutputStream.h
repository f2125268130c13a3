#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "Core/CError.h"

namespace qln {

// A sink of bytes, and the encoders that match CInputStream's decoders.
// One thread at a time.
class COutputStream {
 public:
  // Compressed data blocks written by the framework use this zlib level.
  static constexpr int kBlockCompressionLevel = 5;

  static constexpr const char* kMsgStringDataTooLong =
      "@qlnstr_COutputStream_writeString_StringDataTooLong String length %1 too long in "
      "writeString().";
  static constexpr const char* kMsgDataTooLong =
      "@qlnstr_COutputStream_writeCompressedData_DataTooLong Data length %1 too long for a "
      "compressed data block.";

  virtual ~COutputStream() = default;

  // Writes all n bytes or fails.
  virtual CErrorPtr write(const void* buffer, std::size_t n) = 0;

  CErrorPtr writeU32(std::uint32_t value);
  CErrorPtr writeI32(std::int32_t value);
  CErrorPtr writeU64(std::uint64_t value);
  CErrorPtr writeDouble(double value);

  // A u32 byte count, then the bytes as given (UTF-8). Longer than
  // CInputStream::kMaxStringBytes fails before anything is written, since it
  // could not be read back.
  CErrorPtr writeString(std::string_view text);

  // A compressed data block of `bytes` under `id` (CLittleEndian::packChars),
  // deflated at kBlockCompressionLevel.
  CErrorPtr writeCompressedData(std::span<const std::uint8_t> bytes, std::uint32_t id);
};

}  // namespace qln

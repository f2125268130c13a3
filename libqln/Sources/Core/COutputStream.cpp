/*
 * Encodes integers and doubles as little-endian bytes, and builds length-prefixed strings and
 * compressed data blocks from them. All output goes through the subclass's write(). Each encoder
 * stops at the first error and returns it.
 */
#include "Core/COutputStream.h"

#include <bit>
#include <limits>

#include "Core/CInputStream.h"
#include "Core/CLittleEndian.h"
#include "Core/COutputZipStream.h"

namespace qln {

CErrorPtr COutputStream::writeU32(std::uint32_t value) {
  std::uint8_t bytes[CLittleEndian::kU32Bytes];
  // Little-endian puts the least significant byte first, so 0x01020304 goes out as 04 03 02 01.
  CLittleEndian::storeU32(bytes, value);
  return write(bytes, sizeof bytes);
}

CErrorPtr COutputStream::writeI32(std::int32_t value) {
  // The conversion to unsigned wraps, so -1 is written as FF FF FF FF and reads back as -1.
  return writeU32(static_cast<std::uint32_t>(value));
}

CErrorPtr COutputStream::writeU64(std::uint64_t value) {
  std::uint8_t bytes[CLittleEndian::kU64Bytes];
  CLittleEndian::storeU64(bytes, value);
  return write(bytes, sizeof bytes);
}

CErrorPtr COutputStream::writeDouble(double value) {
  // The bit pattern is written unchanged, so values such as -0.0 and NaN payloads survive a round
  // trip.
  return writeU64(std::bit_cast<std::uint64_t>(value));
}

CErrorPtr COutputStream::writeString(std::string_view text) {
  // The length is checked before anything is written, so a rejected string leaves no partial
  // record in the stream.
  if (text.size() > static_cast<std::size_t>(CInputStream::kMaxStringBytes)) {
    return QLN_ERROR(kMsgStringDataTooLong, text.size());
  }
  QLN_TRY(writeU32(static_cast<std::uint32_t>(text.size())));
  QLN_TRY(write(text.data(), text.size()));
  return nullptr;
}

CErrorPtr COutputStream::writeCompressedData(std::span<const std::uint8_t> bytes,
                                             std::uint32_t id) {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    return QLN_ERROR(kMsgDataTooLong, bytes.size());
  }
  // The 12-byte head holds the id, then the uncompressed length, then a check value computed over
  // the four length bytes only.
  std::uint8_t head[3 * CLittleEndian::kU32Bytes];
  std::uint8_t* lengthBytes = head + CLittleEndian::kU32Bytes;
  CLittleEndian::storeU32(head, id);
  CLittleEndian::storeU32(lengthBytes, static_cast<std::uint32_t>(bytes.size()));
  CLittleEndian::storeU32(lengthBytes + CLittleEndian::kU32Bytes,
                          CInputStream::headCheck(lengthBytes, CLittleEndian::kU32Bytes));
  QLN_TRY(write(head, sizeof head));

  // close() is called explicitly so that a failure writing the zlib trailer reaches the caller
  // instead of only the debug log.
  COutputZipStream zip;
  QLN_TRY(zip.open(this, kBlockCompressionLevel));
  QLN_TRY(zip.write(bytes.data(), bytes.size()));
  QLN_TRY(zip.close());
  return nullptr;
}

}  // namespace qln

/*
 * Decodes the framework's stream encodings on top of the virtual primitives that each concrete
 * stream supplies: little-endian numbers, length-prefixed UTF-8 strings, and zlib or LZ4
 * compressed blocks. The number and string decoders go only through read(), so a stream that
 * implements read alone gains all of them. getDirectMemory() and skip() let memory-backed streams
 * decode LZ4 blocks in place. Each compressed block starts with an ID, its lengths and an Adler-32
 * check over the length bytes, all checked before the payload is allocated or read. Results are
 * built in locals and reach the caller only once every step has succeeded.
 */
#include "Core/CInputStream.h"

#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <limits>

#include "Core/CInputZipStream.h"
#include "Core/CLittleEndian.h"
#include "Core/CPoolBuffer.h"

namespace qln {

namespace {

// Growth step of readGrowing: large enough that typical blocks arrive in one
// read, small enough that a false length wastes little.
constexpr std::size_t kGrowStep = std::size_t{1} << 20;

// Bytes below this are single-byte ASCII; it is also the marker bit that every continuation byte
// carries on output.
constexpr std::uint8_t kAsciiLimit = 0x80;
constexpr std::uint8_t kContinuationPayload = 0x3F;
constexpr int kContinuationBits = 6;

// A UTF-8 lead byte: the bits that identify it, their value, and how many
// bytes the sequence has in all.
struct CUtf8Lead {
  std::uint8_t mask;
  std::uint8_t pattern;
  std::size_t length;
};

// Ordered by sequence length, so kUtf8Leads[length - 2] is the lead for a sequence of that many
// bytes, as appendUtf8 relies on.
constexpr CUtf8Lead kUtf8Leads[] = {{0xE0, 0xC0, 2}, {0xF0, 0xE0, 3}, {0xF8, 0xF0, 4}};

// Upper bounds (exclusive) of the code points that 1, 2 and 3 bytes encode.
constexpr std::uint32_t kUtf8Limits[] = {0x80, 0x800, 0x10000};

// Stray continuation bytes and bytes from 0xF8 up match no entry and give null.
const CUtf8Lead* findLead(std::uint8_t byte) {
  for (const CUtf8Lead& lead : kUtf8Leads) {
    if ((byte & lead.mask) == lead.pattern) return &lead;
  }
  return nullptr;
}

// Shortest encoding of `codePoint`; decoded values need at most 21 bits, which
// four bytes hold.
void appendUtf8(std::string& text, std::uint32_t codePoint) {
  // Counts the limits the code point reaches. For 0xE9: it is at least 0x80 but below 0x800, so
  // length is 2, the lead byte is 0xC0 | (0xE9 >> 6) = 0xC3, and the one continuation byte is 0x80
  // | (0xE9 & 0x3F) = 0xA9.
  std::size_t length = 1;
  while (length <= std::size(kUtf8Limits) && codePoint >= kUtf8Limits[length - 1]) ++length;
  if (length == 1) {
    text.push_back(static_cast<char>(codePoint));
    return;
  }
  const CUtf8Lead& lead = kUtf8Leads[length - 2];
  const int shift = kContinuationBits * static_cast<int>(length - 1);
  text.push_back(static_cast<char>(lead.pattern | (codePoint >> shift)));
  for (int bits = shift - kContinuationBits; bits >= 0; bits -= kContinuationBits) {
    text.push_back(static_cast<char>(kAsciiLimit | ((codePoint >> bits) & kContinuationPayload)));
  }
}

// Continuation bytes are taken as they come, without checking their top bits,
// as the writers of the stored data expect.
std::string decodeUtf8(const std::uint8_t* bytes, std::size_t n) {
  // Output is never longer than input, because each sequence is re-encoded in no more bytes than
  // it took. Reserving n therefore avoids reallocation.
  std::string text;
  text.reserve(n);
  std::size_t at = 0;
  while (at < n) {
    const std::uint8_t first = bytes[at];
    if (first < kAsciiLimit) {
      text.push_back(static_cast<char>(first));
      ++at;
      continue;
    }
    // An overlong input such as C0 80 decodes to 0 and comes back in its one-byte form.
    const CUtf8Lead* lead = findLead(first);
    if (!lead) {
      ++at;
      continue;
    }
    // A truncated sequence at the end stops decoding, so any bytes after it are not looked at.
    if (n - at < lead->length) break;
    // Masks off the lead's marker bits, leaving 5, 4 or 3 payload bits, to which each continuation
    // byte adds 6.
    std::uint32_t codePoint = first & static_cast<std::uint8_t>(~lead->mask);
    for (std::size_t k = 1; k < lead->length; ++k) {
      codePoint = codePoint << kContinuationBits | (bytes[at + k] & kContinuationPayload);
    }
    appendUtf8(text, codePoint);
    at += lead->length;
  }
  return text;
}

}  // namespace

std::uint32_t CInputStream::headCheck(const std::uint8_t* bytes, std::size_t n) {
  return static_cast<std::uint32_t>(adler32(1, bytes, static_cast<uInt>(n)));
}

// The base reports no in-memory bytes, so readCompressedDataLZ4 takes its copying path for streams
// that do not override this.
const std::uint8_t* CInputStream::getDirectMemory(std::size_t& available) {
  available = 0;
  return nullptr;
}

// Uses a scratch buffer no larger than the skip itself. For n = 70000 it reads 32768, 32768 and
// then 4464 bytes.
CErrorPtr CInputStream::skip(std::int64_t n) {
  if (n < 1) return nullptr;
  const std::size_t chunk =
      static_cast<std::size_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(kSkipChunk)));
  CPoolBuffer scratch;
  QLN_TRY(scratch.allocate(chunk));
  for (std::uint64_t left = static_cast<std::uint64_t>(n); left > 0;) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk));
    QLN_TRY(read(scratch.data(), step));
    left -= step;
  }
  return nullptr;
}

// Since read() is exact, a request past the end of the data fails here instead of returning fewer
// bytes.
CErrorPtr CInputStream::readStreamed(void* buffer, std::size_t n, std::size_t& bytesRead) {
  QLN_TRY(read(buffer, n));
  bytesRead = n;
  return nullptr;
}

CErrorPtr CInputStream::readU32(std::uint32_t& value) {
  std::uint8_t bytes[CLittleEndian::kU32Bytes];
  QLN_TRY(read(bytes, sizeof bytes));
  value = CLittleEndian::loadU32(bytes);
  return nullptr;
}

// The bits are reinterpreted as two's complement, so 0xFFFFFFFF becomes -1.
CErrorPtr CInputStream::readI32(std::int32_t& value) {
  std::uint32_t raw = 0;
  QLN_TRY(readU32(raw));
  value = static_cast<std::int32_t>(raw);
  return nullptr;
}

CErrorPtr CInputStream::readU64(std::uint64_t& value) {
  std::uint8_t bytes[CLittleEndian::kU64Bytes];
  QLN_TRY(read(bytes, sizeof bytes));
  value = CLittleEndian::loadU64(bytes);
  return nullptr;
}

// The eight bytes are the IEEE 754 bit pattern, taken over unchanged.
CErrorPtr CInputStream::readDouble(double& value) {
  std::uint64_t raw = 0;
  QLN_TRY(readU64(raw));
  value = std::bit_cast<double>(raw);
  return nullptr;
}

CErrorPtr CInputStream::readString(std::string& out) {
  std::int32_t count = 0;
  QLN_TRY(readI32(count));
  // A count of zero or below stands for the empty string and consumes no further bytes.
  if (count > kMaxStringBytes) return QLN_ERROR(kMsgStringDataTooLong, count);
  if (count <= 0) {
    out.clear();
    return nullptr;
  }
  const auto n = static_cast<std::size_t>(count);
  std::uint8_t small[kStackStringBytes];
  CPoolBuffer large;
  std::uint8_t* bytes = small;
  // Strings of up to 64 bytes use the stack array; longer ones take a pool buffer sized exactly to
  // the count.
  if (count > kStackStringBytes) {
    QLN_TRY(large.allocate(n));
    bytes = large.data();
  }
  QLN_TRY(read(bytes, n));
  // `out` changes only after the bytes arrive, so a failed read leaves it as it was.
  out = decodeUtf8(bytes, n);
  return nullptr;
}

CErrorPtr CInputStream::readCompressedData(std::vector<std::uint8_t>& out,
                                           std::uint32_t expectedId) {
  std::uint32_t id = 0;
  QLN_TRY(readU32(id));
  if (id != expectedId) return QLN_ERROR(kMsgInvalidId, expectedId, id);
  // The length is kept as raw bytes so that the check is computed over exactly what was stored.
  std::uint8_t lengthBytes[CLittleEndian::kU32Bytes];
  QLN_TRY(read(lengthBytes, sizeof lengthBytes));
  std::uint32_t storedCheck = 0;
  QLN_TRY(readU32(storedCheck));
  const std::uint32_t check = headCheck(lengthBytes, sizeof lengthBytes);
  if (storedCheck != check) return QLN_ERROR(kMsgHeadCheck, check, storedCheck);

  CInputZipStream zip;
  QLN_TRY(zip.open(this));
  std::vector<std::uint8_t> data;
  // A stored length larger than the inflated data ends in kMsgEndOfData from the zip stream.
  // Thanks to readGrowing, memory grows only as fast as the data actually arrives.
  QLN_TRY(zip.readGrowing(CLittleEndian::loadU32(lengthBytes), data));
  // Closed before the swap, so a failing inflateEnd also leaves `out` untouched.
  QLN_TRY(zip.close());
  out.swap(data);
  return nullptr;
}

CErrorPtr CInputStream::readCompressedDataLZ4(std::vector<std::uint8_t>& out,
                                              std::uint32_t expectedId) {
  std::uint32_t id = 0;
  QLN_TRY(readU32(id));
  if (id != expectedId) return QLN_ERROR(kMsgLz4InvalidId, expectedId, id);
  std::uint8_t lengthBytes[2 * CLittleEndian::kU32Bytes];
  QLN_TRY(read(lengthBytes, sizeof lengthBytes));
  std::uint32_t storedCheck = 0;
  QLN_TRY(readU32(storedCheck));
  const std::uint32_t check = headCheck(lengthBytes, sizeof lengthBytes);
  if (storedCheck != check) return QLN_ERROR(kMsgLz4HeadCheck, check, storedCheck);

  const std::uint32_t length = CLittleEndian::loadU32(lengthBytes);
  const std::uint32_t compressedLength =
      CLittleEndian::loadU32(lengthBytes + CLittleEndian::kU32Bytes);
  // The decoder counts in int.
  constexpr std::uint32_t kIntMax = std::numeric_limits<int>::max();
  // The multiplication is done in 64 bits, because kLz4MaxExpansion is u64. A compressed length of
  // 100 therefore allows at most 25500 output bytes, and a compressed length of 0 allows only 0.
  if (length > kIntMax || compressedLength > kIntMax ||
      length > kLz4MaxExpansion * compressedLength) {
    return QLN_ERROR(kMsgLz4InvalidLengths, length, compressedLength);
  }

  std::size_t available = 0;
  const std::uint8_t* source = getDirectMemory(available);
  // Decodes straight from the stream's memory only when the whole compressed block is already
  // there; otherwise the block is copied first.
  const bool inPlace = source && available >= compressedLength;
  std::vector<std::uint8_t> compressed;
  if (!inPlace) {
    QLN_TRY(readGrowing(compressedLength, compressed));
    source = compressed.data();
  }
  std::vector<std::uint8_t> data(length);
  const int decoded = LZ4_decompress_safe(
      reinterpret_cast<const char*>(source), reinterpret_cast<char*>(data.data()),
      static_cast<int>(compressedLength), static_cast<int>(length));
  // LZ4_decompress_safe returns a negative value for malformed input, and a short count when the
  // data ends early. Either one fails this exact-size test.
  if (decoded != static_cast<int>(length)) return QLN_ERROR(kMsgLz4InvalidData, length, decoded);
  // The skip comes after decoding because the direct pointer is valid only until the next stream
  // operation.
  if (inPlace) QLN_TRY(skip(compressedLength));
  out.swap(data);
  return nullptr;
}

// Grows in steps of at most 1 MiB. For n = 2.5 MiB the reads are 1 MiB, 1 MiB and 0.5 MiB, so a
// false length fails after at most one step more than the real data.
CErrorPtr CInputStream::readGrowing(std::size_t n, std::vector<std::uint8_t>& out) {
  out.clear();
  while (out.size() < n) {
    const std::size_t done = out.size();
    const std::size_t step = std::min(n - done, kGrowStep);
    out.resize(done + step);
    QLN_TRY(read(out.data() + done, step));
  }
  return nullptr;
}

}  // namespace qln

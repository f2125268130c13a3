/*
 * Reads, skips and hands out in place the bytes of a caller-owned buffer, counting the current
 * offset in the inherited `position`. Every operation measures against remaining(), so a request
 * past the end fails before the offset moves.
 */
#include "Core/CMemoryReaderStatic.h"

#include <algorithm>
#include <cstring>

namespace qln {

void CMemoryReaderStatic::open(const void* data, std::size_t n) {
  bytes = static_cast<const std::uint8_t*>(data);
  size = n;
  position = 0;
}

const std::uint8_t* CMemoryReaderStatic::getDirectMemory(std::size_t& available) {
  // At the end this returns null rather than a pointer to zero bytes.
  available = remaining();
  return available > 0 ? bytes + position : nullptr;
}

CErrorPtr CMemoryReaderStatic::skip(std::int64_t n) {
  if (n < 1) return nullptr;
  const std::size_t left = remaining();
  // Compared as u64, since n was already checked to be at least 1.
  if (static_cast<std::uint64_t>(n) > left) return QLN_ERROR(kMsgSkipBeyondEnd, n, left);
  position += static_cast<std::uint64_t>(n);
  return nullptr;
}

CErrorPtr CMemoryReaderStatic::read(void* buffer, std::size_t n) {
  const std::size_t left = remaining();
  if (n > left) return QLN_ERROR(kMsgReadBeyondEnd, n, left);
  // With n == 0 the copy is skipped, so the buffer may then be null.
  if (n > 0) std::memcpy(buffer, bytes + position, n);
  position += n;
  return nullptr;
}

CErrorPtr CMemoryReaderStatic::readStreamed(void* buffer, std::size_t n, std::size_t& bytesRead) {
  // Clamps instead of failing. With 10 bytes left and n = 4096 it reads 10, and at the end it
  // reports 0 bytes with no error.
  bytesRead = std::min(n, remaining());
  return read(buffer, bytesRead);
}

CErrorPtr CMemoryReaderStatic::getSize(std::uint64_t& result) {
  result = size;
  return nullptr;
}

std::size_t CMemoryReaderStatic::remaining() const {
  // A position at or past size gives 0 instead of wrapping around.
  return position < size ? size - static_cast<std::size_t>(position) : 0;
}

}  // namespace qln

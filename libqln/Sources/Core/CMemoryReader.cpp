/*
 * Gives CMemoryReaderStatic's in-place reading a buffer the reader owns itself.
 */
#include "Core/CMemoryReader.h"

#include <utility>

namespace qln {

// Any pointer from an earlier getDirectMemory() is invalid once this replaces the storage.
void CMemoryReader::open(std::vector<std::uint8_t> data) {
  storage = std::move(data);
  CMemoryReaderStatic::open(storage.data(), storage.size());
}

// The bytes are copied, so the caller's buffer may go away right after this call.
void CMemoryReader::open(const void* data, std::size_t n) {
  const auto* first = static_cast<const std::uint8_t*>(data);
  open(std::vector<std::uint8_t>(first, first + n));
}

}  // namespace qln

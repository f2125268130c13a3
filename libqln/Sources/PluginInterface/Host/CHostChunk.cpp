/*
 * Keeps an AAX_CChunk record that points into a byte vector this object owns. Every constructor,
 * assignment and assign ends with point(), so the record's data pointer and capacity always
 * describe this object's own storage, never a source's.
 */
#include "PluginInterface/Host/CHostChunk.h"

#include <algorithm>

namespace qln {

CHostChunk::CHostChunk(std::uint32_t capacity) : storage(capacity) {
  point();
}

// Copying the record also copies the source's data pointer, so point() must re-aim it; without
// that step a copy would read and write the other object's buffer.
CHostChunk::CHostChunk(const CHostChunk& other) : storage(other.storage), chunk(other.chunk) {
  point();
}

CHostChunk& CHostChunk::operator=(const CHostChunk& other) {
  storage = other.storage;
  chunk = other.chunk;
  point();
  return *this;
}

void CHostChunk::assign(std::uint32_t identifier, std::int32_t version,
                        std::span<const std::uint8_t> bytes) {
  storage.assign(bytes.begin(), bytes.end());
  chunk = AAX_CChunk{};
  chunk.identifier = identifier;
  chunk.version = version;
  chunk.size = static_cast<std::uint32_t>(bytes.size());
  point();
}

std::span<const std::uint8_t> CHostChunk::bytes() const {
  // If the plug-in sets size to 300 over a 256-byte area, this clamp yields 256 bytes.
  return std::span<const std::uint8_t>(storage).first(
      std::min<std::size_t>(chunk.size, storage.size()));
}

std::string_view CHostChunk::name() const {
  const auto end = std::find(chunk.name.begin(), chunk.name.end(), '\0');
  return std::string_view(chunk.name.data(), static_cast<std::size_t>(end - chunk.name.begin()));
}

void CHostChunk::point() {
  chunk.data = storage.data();
  chunk.capacity = static_cast<std::uint32_t>(storage.size());
}

}  // namespace qln

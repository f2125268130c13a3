/*
 * Serves a named resource either from the active map's embedded bytes or from a file. open()
 * chooses the source and records it in `embedded`. Every later stream call goes through input() or
 * positioned() to that source. readAll() returns a view of the embedded bytes, or copies a file
 * into storage the caller owns.
 */
#include "Core/CResourceReader.h"

#include "Core/CResourceMap.h"

namespace qln {

CErrorPtr CResourceReader::open(std::string_view resourceName) {
  // A failing close returns before the memory source, the flag and the name are reset.
  QLN_TRY(file.close());
  memory.open(nullptr, 0);
  embedded = false;
  name = resourceName;
  const CResourceMap* map = CResourceMap::active();
  // The map is consulted before any file, so an embedded name wins. With no active map, only a
  // file can be opened.
  if (const CResourceMap::CResource* resource = map ? map->find(resourceName) : nullptr) {
    memory.open(resource->data, resource->size);
    embedded = true;
    return nullptr;
  }
  QLN_TRY(file.open(resourceName));
  return nullptr;
}

CErrorPtr CResourceReader::readAll(std::span<const std::uint8_t>& bytes,
                                   std::vector<std::uint8_t>& storage) {
  // The rewind makes readAll return the whole resource, whatever was read before the call.
  QLN_TRY(setPosition(0));
  if (embedded) {
    std::size_t available = 0;
    // `storage` is not touched on this path, so `bytes` views memory owned by the resource map.
    const std::uint8_t* data = memory.getDirectMemory(available);
    bytes = {data, available};
    return nullptr;
  }
  std::uint64_t size = 0;
  QLN_TRY(getSize(size));
  // The size is checked before allocating. A file of 3,000,000,000 bytes fails here with its name
  // and size.
  if (size > kMaxReadAllBytes) return QLN_ERROR(kMsgTooLarge, name, size);
  std::vector<std::uint8_t> contents(static_cast<std::size_t>(size));
  QLN_TRY(file.read(contents.data(), contents.size()));
  // `storage` is replaced only after a complete read, so a failed read leaves the caller's vector
  // as it was.
  storage = std::move(contents);
  bytes = {storage.data(), storage.size()};
  return nullptr;
}

const std::uint8_t* CResourceReader::getDirectMemory(std::size_t& available) {
  return input().getDirectMemory(available);
}

CErrorPtr CResourceReader::skip(std::int64_t n) {
  QLN_TRY(input().skip(n));
  return nullptr;
}

CErrorPtr CResourceReader::read(void* buffer, std::size_t n) {
  QLN_TRY(input().read(buffer, n));
  return nullptr;
}

CErrorPtr CResourceReader::readStreamed(void* buffer, std::size_t n, std::size_t& bytesRead) {
  QLN_TRY(input().readStreamed(buffer, n, bytesRead));
  return nullptr;
}

CErrorPtr CResourceReader::getPosition(std::uint64_t& result) {
  QLN_TRY(positioned().getPosition(result));
  return nullptr;
}

CErrorPtr CResourceReader::setPosition(std::uint64_t newPosition) {
  QLN_TRY(positioned().setPosition(newPosition));
  return nullptr;
}

CErrorPtr CResourceReader::getSize(std::uint64_t& result) {
  QLN_TRY(positioned().getSize(result));
  return nullptr;
}

// Both interfaces are taken from the same `embedded` flag, so position calls and read calls always
// reach the same source.
CInputStream& CResourceReader::input() {
  if (embedded) return memory;
  return file;
}

CPosStream& CResourceReader::positioned() {
  if (embedded) return memory;
  return file;
}

}  // namespace qln

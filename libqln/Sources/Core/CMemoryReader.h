#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Core/CMemoryReaderStatic.h"

namespace qln {

// A memory reader that owns its bytes, so they may come from a temporary
// buffer. Reads work as in CMemoryReaderStatic, direct memory included.
class CMemoryReader : public CMemoryReaderStatic {
 public:
  CMemoryReader() = default;
  explicit CMemoryReader(std::vector<std::uint8_t> data) { open(std::move(data)); }
  CMemoryReader(const CMemoryReader&) = delete;
  CMemoryReader& operator=(const CMemoryReader&) = delete;

  // Starts over on `data`, which the reader keeps.
  void open(std::vector<std::uint8_t> data);
  // Starts over on a copy of the n bytes at `data`.
  void open(const void* data, std::size_t n);

 private:
  std::vector<std::uint8_t> storage;
};

}  // namespace qln

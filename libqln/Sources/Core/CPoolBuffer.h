#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/CError.h"

namespace qln {

// A byte block from the pooled allocator, released with its owner. Move-only.
class CPoolBuffer {
 public:
  static constexpr const char* kMsgOutOfMemory =
      "@qlnstr_CPoolBuffer_allocate_OutOfMemory Unable to allocate %1 bytes.";

  CPoolBuffer() = default;
  ~CPoolBuffer();
  CPoolBuffer(CPoolBuffer&& other) noexcept;
  CPoolBuffer& operator=(CPoolBuffer&& other) noexcept;
  CPoolBuffer(const CPoolBuffer&) = delete;
  CPoolBuffer& operator=(const CPoolBuffer&) = delete;

  // Replaces the block by one of n bytes with undefined contents. On failure
  // the old block is kept.
  CErrorPtr allocate(std::size_t n);

  // Null until allocate succeeds.
  std::uint8_t* data() const noexcept { return block; }

 private:
  std::uint8_t* block = nullptr;
};

}  // namespace qln

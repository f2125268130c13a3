/*
 * Owns one block from CQlnMemAllocator, released on destruction or replacement. A move hands the
 * block over and leaves the source holding null, which release ignores.
 */
#include "Core/CPoolBuffer.h"

#include <utility>

#include "Core/CQlnMemAllocator.h"

namespace qln {

CPoolBuffer::~CPoolBuffer() {
  CQlnMemAllocator::release(block);
}

CPoolBuffer::CPoolBuffer(CPoolBuffer&& other) noexcept
    : block(std::exchange(other.block, nullptr)) {}

CPoolBuffer& CPoolBuffer::operator=(CPoolBuffer&& other) noexcept {
  if (this != &other) {
    // Without the self-check, self-move would release the block and keep the dangling pointer.
    CQlnMemAllocator::release(block);
    block = std::exchange(other.block, nullptr);
  }
  return *this;
}

CErrorPtr CPoolBuffer::allocate(std::size_t n) {
  void* fresh = CQlnMemAllocator::allocate(n);
  if (!fresh) return QLN_ERROR(kMsgOutOfMemory, n);
  CQlnMemAllocator::release(block);
  block = static_cast<std::uint8_t*>(fresh);
  return nullptr;
}

}  // namespace qln

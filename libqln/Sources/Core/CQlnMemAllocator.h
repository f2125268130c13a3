#pragma once

#include <cstddef>
#include <cstdint>

namespace qln {

class CQlnMemPool;

// The process-wide pooled allocator. Requests of up to 4080 bytes are served
// from 255 size classes of 16-byte granularity, each a CQlnMemPool; larger
// ones come from the system heap with a header that lets release() recognise
// them. Every block is 16-byte aligned and carries its class in the byte just
// before it, so release needs neither a size nor a lookup.
// All operations are [any thread]; pooled blocks are lock-free once warm and
// may be released on another thread than the one that allocated them.
class CQlnMemAllocator {
 public:
  static constexpr unsigned kPooledClasses = 255;
  // Class byte of a block that came from the system heap.
  static constexpr std::uint8_t kLargeClass = 255;
  static constexpr std::size_t kGranularity = 16;
  static constexpr std::size_t kLargestPooled = kGranularity * kPooledClasses;

  // Class of a request: ((n + 15) >> 4) - (n != 0); 255 and above mean large.
  static constexpr std::size_t sizeClass(std::size_t n) noexcept {
    return ((n + kGranularity - 1) >> 4) - (n != 0 ? 1 : 0);
  }
  // Capacity of class c: 16 * (c + 1) bytes.
  static constexpr std::size_t classCapacity(std::size_t c) noexcept {
    return kGranularity * (c + 1);
  }

  // Null only when the system heap is exhausted.
  static void* allocate(std::size_t n) noexcept;
  // Null does nothing.
  static void release(void* block) noexcept;
  // Keeps the block when the new size needs the same class (or, for a large
  // block, the same size); otherwise moves min(old capacity, n) bytes to a new
  // block. Null behaves as allocate. On failure the old block is untouched.
  static void* reallocate(void* block, std::size_t n) noexcept;
  // Bytes usable in the block.
  static std::size_t capacity(const void* block) noexcept;

  // The pool of one size class.
  static CQlnMemPool& pool(std::size_t sizeClass) noexcept;

  // Large-block layout, public so the header arithmetic can be checked for
  // every alignment of the heap pointer.
  // Bytes to request from the system heap for a large block of n bytes.
  static constexpr std::size_t largeAllocationSize(std::size_t n) noexcept {
    return n + kLargeHeaderMax;
  }
  // Lays out the header in `heap` and returns the block.
  static void* placeLargeBlock(void* heap, std::size_t n) noexcept;
  // The heap pointer a large block was placed in.
  static void* largeBlockHeap(const void* block) noexcept;
  // The size stored in a large block's header.
  static std::size_t largeBlockSize(const void* block) noexcept;

 private:
  // The block starts at the first 16-byte boundary at least 25 bytes into the
  // heap allocation, so it may start up to 40 bytes in.
  static constexpr std::size_t kLargeHeaderMin = 25;
  static constexpr std::size_t kLargeHeaderMax = kLargeHeaderMin + kGranularity - 1;
  // The u64 size ends this many bytes before the block.
  static constexpr std::size_t kSizeEnd = 9;
  // The distance back to the heap pointer is kept this many bytes before the block.
  static constexpr std::size_t kDistanceAt = 10;

  static void* allocateLarge(std::size_t n) noexcept;
};

}  // namespace qln

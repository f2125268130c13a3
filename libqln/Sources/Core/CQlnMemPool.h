#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Core/CLockFreeStack.h"

namespace qln {

// One pool of equal blocks: the record behind each size class of
// CQlnMemAllocator and behind each per-type pool. Blocks are carved from
// chunks obtained from the system heap, which grow geometrically and are kept
// until the pool is destroyed; free blocks wait on a lock-free stack.
// allocate and release are [any thread] and lock-free once the pool is warm.
class CQlnMemPool {
 public:
  // Blocks carved per chunk at first; each carve grows it by 10/16.
  static constexpr std::uint32_t kInitialBlocksPerChunk = 4;
  // Every block is aligned to this, and its class byte sits just before it.
  static constexpr std::size_t kAlignment = 16;
  // A block starts at the first aligned address at least this far into a chunk.
  static constexpr std::size_t kChunkHeader = 25;

  // A pool for blocks of `blockSize` bytes, marked with `classByte`.
  constexpr CQlnMemPool(std::size_t blockSize, std::uint8_t classByte) noexcept
      : stride(strideFor(blockSize)), growthLimit(growthLimitFor(stride)), mark(classByte) {}
  // Returns every chunk to the system heap. Blocks must all be back by now.
  // constexpr so that the class pools can be built at compile time.
  constexpr ~CQlnMemPool() {
    if (chunks) releaseChunks();
  }

  CQlnMemPool(const CQlnMemPool&) = delete;
  CQlnMemPool& operator=(const CQlnMemPool&) = delete;

  // Null only when the system heap is exhausted.
  void* allocate() noexcept;
  void release(void* block) noexcept;
  // Releases blocks first..last, already linked through their first 8 bytes.
  void releaseChain(void* first, void* last) noexcept { freeList.pushChain(first, last); }

  // Under AddressSanitizer a free block is poisoned but for its link word, so
  // a use after release is caught; elsewhere these do nothing.
  static void markFree(void* block, std::size_t bytes) noexcept;
  static void markInUse(void* block, std::size_t bytes) noexcept;

  // Blocks the next carve will produce.
  std::uint32_t nextChunkBlocks() const noexcept {
    return blocksPerChunk.load(std::memory_order_relaxed);
  }

  // (max(size, 16) + 16) rounded down to a multiple of 16.
  static constexpr std::size_t strideFor(std::size_t blockSize) noexcept {
    return ((blockSize < kAlignment ? kAlignment : blockSize) + kAlignment) & ~(kAlignment - 1);
  }
  static constexpr std::uint32_t growthLimitFor(std::size_t stride) noexcept {
    constexpr std::size_t kMediumStride = 512;
    constexpr std::size_t kLargeStride = 2048;
    return stride < kMediumStride ? 256 : stride < kLargeStride ? 128 : 64;
  }

 private:
  void* carve() noexcept;
  void releaseChunks() noexcept;
  void* carveLocked() noexcept;

  const std::size_t stride;
  const std::uint32_t growthLimit;
  const std::uint8_t mark;
  std::atomic<std::uint32_t> blocksPerChunk{kInitialBlocksPerChunk};
  std::atomic_flag carving = ATOMIC_FLAG_INIT;
  void* chunks = nullptr;
  CLockFreeStack freeList;
};

}  // namespace qln

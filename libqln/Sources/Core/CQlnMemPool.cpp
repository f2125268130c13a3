/*
 * Serves blocks of one size. allocate pops the lock-free free list and otherwise carves a fresh
 * malloc chunk under a try-lock, returning its first block and pushing the rest. Chunks are linked
 * through their first bytes into `chunks` so releaseChunks can free all of them. Chunk sizes grow
 * by 10/16 per carve until growthLimit. Under AddressSanitizer, free blocks are poisoned apart
 * from their link word.
 */
#include "Core/CQlnMemPool.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QLN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QLN_ASAN 1
#endif
#if defined(QLN_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace qln {

namespace {

// The free list keeps its link in a free block's first bytes.
constexpr std::size_t kLinkBytes = sizeof(void*);

// Alignment must be a power of two; for example, 0x1019 aligned to 16 gives 0x1020.
std::uintptr_t alignUp(std::uintptr_t address, std::size_t alignment) {
  return (address + alignment - 1) & ~static_cast<std::uintptr_t>(alignment - 1);
}

}  // namespace

void CQlnMemPool::releaseChunks() noexcept {
  void* chunk = chunks;
  while (chunk) {
    void* next;
    std::memcpy(&next, chunk, sizeof next);
    std::free(chunk);
    chunk = next;
  }
  chunks = nullptr;
}

void CQlnMemPool::markFree([[maybe_unused]] void* block,
                           [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(QLN_ASAN)
  // The first kLinkBytes stay readable because the free list stores its next pointer there.
  if (bytes > kLinkBytes) {
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + kLinkBytes, bytes - kLinkBytes);
  }
#endif
}

void CQlnMemPool::markInUse([[maybe_unused]] void* block,
                            [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(QLN_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#endif
}

void* CQlnMemPool::allocate() noexcept {
  if (void* block = freeList.pop()) return block;
  return carve();
}

void CQlnMemPool::release(void* block) noexcept {
  if (block) freeList.push(block);
}

// The carving lock is only ever tried: a thread that finds another carving
// keeps polling the free list, where the other thread's surplus blocks will
// appear, instead of waiting.
void* CQlnMemPool::carve() noexcept {
  // The loop only tries the lock, polling the free list between tries.
  while (carving.test_and_set(std::memory_order_acquire)) {
    if (void* block = freeList.pop()) return block;
    std::this_thread::yield();
  }
  void* block = carveLocked();
  carving.clear(std::memory_order_release);
  return block;
}

void* CQlnMemPool::carveLocked() noexcept {
  const std::uint32_t count = blocksPerChunk.load(std::memory_order_relaxed);
  constexpr std::size_t kChunkSlack = 24;
  auto* chunk = static_cast<unsigned char*>(std::malloc(count * stride + kChunkSlack));
  if (!chunk) return nullptr;
  // The new chunk's first bytes store the previous chunk head, forming the list releaseChunks
  // walks.
  std::memcpy(chunk, &chunks, sizeof chunks);
  chunks = chunk;

  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(chunk);
  unsigned char* first = chunk + (alignUp(base + kChunkHeader, kAlignment) - base);
  // The class byte just before each block is what the allocator reads on release.
  for (std::uint32_t i = 0; i < count; ++i) (first + i * stride)[-1] = mark;
  // The first block goes to the caller, and blocks 1..count-1 are pushed in one pushChain; a chunk
  // of one block pushes nothing.
  if (count > 1) {
    for (std::uint32_t i = 1; i + 1 < count; ++i) {
      CLockFreeStack::setLink(first + i * stride, first + (i + 1) * stride);
    }
    freeList.pushChain(first + stride, first + (count - 1) * stride);
  }

  if (count < growthLimit) {
    constexpr std::uint32_t kGrowthNumerator = 10;
    constexpr std::uint32_t kGrowthDenominator = 16;
    // The count grows by count*10/16 with integer division, so 4 → 6 → 9 → 14, until the count
    // reaches growthLimit.
    blocksPerChunk.store(count + count * kGrowthNumerator / kGrowthDenominator,
                         std::memory_order_relaxed);
  }
  return first;
}

}  // namespace qln

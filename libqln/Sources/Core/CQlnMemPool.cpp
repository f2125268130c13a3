#include "Core/CQlnMemPool.h"

#include <cstdlib>
#include <cstring>
#include <thread>

namespace qln {

namespace {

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
  std::memcpy(chunk, &chunks, sizeof chunks);
  chunks = chunk;

  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(chunk);
  unsigned char* first =
      chunk + (alignUp(base + kChunkHeader, kAlignment) - base);
  for (std::uint32_t i = 0; i < count; ++i) (first + i * stride)[-1] = mark;
  if (count > 1) {
    for (std::uint32_t i = 1; i + 1 < count; ++i) {
      CLockFreeStack::setLink(first + i * stride, first + (i + 1) * stride);
    }
    freeList.pushChain(first + stride, first + (count - 1) * stride);
  }

  if (count < growthLimit) {
    constexpr std::uint32_t kGrowthNumerator = 10;
    constexpr std::uint32_t kGrowthDenominator = 16;
    blocksPerChunk.store(count + count * kGrowthNumerator / kGrowthDenominator,
                         std::memory_order_relaxed);
  }
  return first;
}

}  // namespace qln

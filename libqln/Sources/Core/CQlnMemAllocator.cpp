#include "Core/CQlnMemAllocator.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "Core/CQlnMemPool.h"

namespace qln {

namespace {

// The class pools live for the whole process and are never destroyed: blocks
// may still be released during static destruction of other objects.
template <std::size_t... Classes>
constexpr std::array<CQlnMemPool, sizeof...(Classes)> makePools(std::index_sequence<Classes...>) {
  return {CQlnMemPool(CQlnMemAllocator::classCapacity(Classes),
                      static_cast<std::uint8_t>(Classes))...};
}

union PoolStorage {
  std::array<CQlnMemPool, CQlnMemAllocator::kPooledClasses> pools;
  constexpr PoolStorage()
      : pools(makePools(std::make_index_sequence<CQlnMemAllocator::kPooledClasses>())) {}
  ~PoolStorage() {}
};

constinit PoolStorage gPools;

std::uint8_t classByteOf(const void* block) {
  return static_cast<const std::uint8_t*>(block)[-1];
}

// The top byte of the stored little-endian size is shared with the distance
// byte; real sizes never reach 2^56.
constexpr std::uint64_t kSizeMask = (std::uint64_t{1} << 56) - 1;

}  // namespace

CQlnMemPool& CQlnMemAllocator::pool(std::size_t sizeClass) noexcept {
  return gPools.pools[sizeClass];
}

void* CQlnMemAllocator::allocate(std::size_t n) noexcept {
  const std::size_t c = sizeClass(n);
  if (c < kPooledClasses) return gPools.pools[c].allocate();
  return allocateLarge(n);
}

void CQlnMemAllocator::release(void* block) noexcept {
  if (!block) return;
  const std::uint8_t c = classByteOf(block);
  if (c != kLargeClass) {
    gPools.pools[c].release(block);
  } else {
    std::free(largeBlockHeap(block));
  }
}

void* CQlnMemAllocator::reallocate(void* block, std::size_t n) noexcept {
  if (!block) return allocate(n);
  const std::uint8_t c = classByteOf(block);
  const bool sameCapacity =
      c != kLargeClass ? sizeClass(n) == c : n == largeBlockSize(block);
  if (sameCapacity) return block;
  void* moved = allocate(n);
  if (!moved) return nullptr;
  const std::size_t old = capacity(block);
  std::memcpy(moved, block, old < n ? old : n);
  release(block);
  return moved;
}

std::size_t CQlnMemAllocator::capacity(const void* block) noexcept {
  const std::uint8_t c = classByteOf(block);
  return c != kLargeClass ? classCapacity(c) : largeBlockSize(block);
}

void* CQlnMemAllocator::allocateLarge(std::size_t n) noexcept {
  void* heap = std::malloc(largeAllocationSize(n));
  return heap ? placeLargeBlock(heap, n) : nullptr;
}

void* CQlnMemAllocator::placeLargeBlock(void* heap, std::size_t n) noexcept {
  auto* bytes = static_cast<std::uint8_t*>(heap);
  // The recognisable fill marks the start of the allocation in memory dumps.
  for (std::uint8_t i = 0; i < kGranularity; ++i) bytes[i] = i;
  const auto base = reinterpret_cast<std::uintptr_t>(bytes);
  const std::uintptr_t aligned = (base + kLargeHeaderMin + kGranularity - 1) & ~(kGranularity - 1);
  std::uint8_t* block = bytes + (aligned - base);

  const std::uint64_t size = n;
  std::memcpy(block - kSizeEnd - sizeof size, &size, sizeof size);
  block[-static_cast<std::ptrdiff_t>(kDistanceAt)] =
      static_cast<std::uint8_t>(block - kDistanceAt - bytes);
  block[-1] = kLargeClass;
  return block;
}

void* CQlnMemAllocator::largeBlockHeap(const void* block) noexcept {
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  const std::uint8_t distance = bytes[-static_cast<std::ptrdiff_t>(kDistanceAt)];
  return const_cast<std::uint8_t*>(bytes - kDistanceAt - distance);
}

std::size_t CQlnMemAllocator::largeBlockSize(const void* block) noexcept {
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  std::uint64_t size;
  std::memcpy(&size, bytes - kSizeEnd - sizeof size, sizeof size);
  return static_cast<std::size_t>(size & kSizeMask);
}

}  // namespace qln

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
  return {
      CQlnMemPool(CQlnMemAllocator::classCapacity(Classes), static_cast<std::uint8_t>(Classes))...};
}

union PoolStorage {
  std::array<CQlnMemPool, CQlnMemAllocator::kPooledClasses> pools;
  constexpr PoolStorage()
      : pools(makePools(std::make_index_sequence<CQlnMemAllocator::kPooledClasses>())) {}
  ~PoolStorage() {}
};

constinit PoolStorage gPools;

// Bytes a thread may keep per class in its stash; at least one block is kept.
constexpr std::size_t kStashBytesPerClass = 4096;
constexpr std::uint32_t kStashMaxBlocksPerClass = 32;

constexpr std::uint32_t stashLimit(std::size_t c) noexcept {
  const std::size_t byBytes = kStashBytesPerClass / CQlnMemAllocator::classCapacity(c);
  if (byBytes < 1) return 1;
  return byBytes < kStashMaxBlocksPerClass ? static_cast<std::uint32_t>(byBytes)
                                           : kStashMaxBlocksPerClass;
}

template <std::size_t... Classes>
constexpr std::array<std::uint32_t, sizeof...(Classes)> makeStashLimits(
    std::index_sequence<Classes...>) {
  return {stashLimit(Classes)...};
}

constexpr std::array<std::uint32_t, CQlnMemAllocator::kPooledClasses> kStashLimits =
    makeStashLimits(std::make_index_sequence<CQlnMemAllocator::kPooledClasses>());

// A per-thread stash of released blocks in front of the shared free lists, so
// that a thread that releases and allocates again (the usual pattern) touches
// no shared cache line and no atomic operation. A full stash hands half of its
// blocks back to the shared list in one exchange; a thread's stash returns to
// the shared lists when the thread ends.
//
// The stash is trivially destructible so that reaching it costs no
// thread-local initialisation check; CStashCloser, armed by the first
// release of a thread, empties it when the thread ends and closes it, so
// blocks released later (by destructors that run after it) go straight to the
// shared lists.
class CThreadStash {
 public:
  void* allocate(std::size_t c) noexcept {
    if (bins[c].count > 0) return pop(c);
    return gPools.pools[c].allocate();
  }

  void release(std::size_t c, void* block) noexcept {
    if (!armed && !arm()) {
      gPools.pools[c].release(block);
      return;
    }
    Bin& bin = bins[c];
    if (bin.count == kStashLimits[c]) handBack(c, (bin.count + 1) / 2);
    CLockFreeStack::setLink(block, bin.head);
    bin.head = block;
    ++bin.count;
  }

  void close() noexcept {
    for (std::size_t c = 0; c < CQlnMemAllocator::kPooledClasses; ++c) {
      if (bins[c].count > 0) handBack(c, bins[c].count);
    }
    closed = true;
  }

 private:
  struct Bin {
    void* head;
    std::uint32_t count;
  };

  bool arm() noexcept;

  static void* linkOf(void* block) noexcept {
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
  }

  void* pop(std::size_t c) noexcept {
    Bin& bin = bins[c];
    void* block = bin.head;
    bin.head = linkOf(block);
    --bin.count;
    return block;
  }

  void handBack(std::size_t c, std::uint32_t count) noexcept {
    Bin& bin = bins[c];
    void* first = bin.head;
    void* last = first;
    for (std::uint32_t i = 1; i < count; ++i) last = linkOf(last);
    bin.head = linkOf(last);
    bin.count -= count;
    gPools.pools[c].releaseChain(first, last);
  }

  Bin bins[CQlnMemAllocator::kPooledClasses];
  bool armed;
  bool closed;
};

constinit thread_local CThreadStash tStash{};

class CStashCloser {
 public:
  void arm() noexcept {}
  ~CStashCloser() { tStash.close(); }
};

thread_local CStashCloser tStashCloser;

// False once the thread's stash has been closed.
bool CThreadStash::arm() noexcept {
  if (closed) return false;
  tStashCloser.arm();
  armed = true;
  return true;
}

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
  if (c >= kPooledClasses) return allocateLarge(n);
  void* block = tStash.allocate(c);
  if (block) CQlnMemPool::markInUse(block, classCapacity(c));
  return block;
}

void CQlnMemAllocator::release(void* block) noexcept {
  if (!block) return;
  const std::uint8_t c = classByteOf(block);
  if (c != kLargeClass) {
    CQlnMemPool::markFree(block, classCapacity(c));
    tStash.release(c, block);
  } else {
    std::free(largeBlockHeap(block));
  }
}

void* CQlnMemAllocator::reallocate(void* block, std::size_t n) noexcept {
  if (!block) return allocate(n);
  const std::uint8_t c = classByteOf(block);
  const bool sameCapacity = c != kLargeClass ? sizeClass(n) == c : n == largeBlockSize(block);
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

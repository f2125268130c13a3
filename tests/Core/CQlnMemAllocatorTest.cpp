/*
 * Exercises the size-class allocator and the pool behind it. Requests up to 4080 bytes map to
 * 16-byte classes served from pools, and each pooled block is 16-byte aligned with its class
 * number in the byte just before it. Larger requests take a system-heap path whose blocks carry
 * 255 in that byte and a header that leads back to the heap pointer. Reallocation keeps a block
 * while its class is unchanged and otherwise moves only what fits. Allocation goes through static
 * members, so pooled blocks are shared between tests, and the tests give back what they take.
 */
#include "Core/CQlnMemAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Core/CQlnMemPool.h"

namespace qln::test {
namespace {

// One request size and the class sizeClass must give for it.
struct ClassCase {
  std::size_t request;
  std::size_t expectedClass;
};

TEST(CQlnMemAllocatorTest, RequestsMapToTheirSizeClass) {
  // Classes are 16 bytes wide, so n maps to ceil(n / 16) - 1, with zero sharing class 0. For
  // example, 33 needs three 16-byte units and so is class 2, and 4080 is class 254. The result
  // keeps growing past 255 for large requests: 100000 gives 6250 - 1 = 6249.
  const ClassCase cases[] = {{0, 0},  {1, 0},      {16, 0},     {17, 1},     {32, 1},
                             {33, 2}, {4064, 253}, {4080, 254}, {4081, 255}, {100000, 6249}};
  for (const ClassCase& c : cases) {
    EXPECT_EQ(CQlnMemAllocator::sizeClass(c.request), c.expectedClass) << "n = " << c.request;
  }
}

TEST(CQlnMemAllocatorTest, PooledBlocksAreAlignedAndCarryTheirClassByte) {
  // Every size here stays in the pooled range, from the empty request up to the largest pooled
  // class.
  for (std::size_t n : {0u, 1u, 16u, 17u, 100u, 4064u, 4080u}) {
    void* block = CQlnMemAllocator::allocate(n);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(static_cast<std::uint8_t*>(block)[-1], CQlnMemAllocator::sizeClass(n));
    // Capacity is the whole class, not the request: 17 bytes fall in class 1 and report 32.
    EXPECT_EQ(CQlnMemAllocator::capacity(block), 16 * (CQlnMemAllocator::sizeClass(n) + 1));
    // Filling the full capacity lets a sanitizer flag any block whose real room is smaller than
    // capacity claims.
    std::memset(block, 0xA5, CQlnMemAllocator::capacity(block));
    CQlnMemAllocator::release(block);
  }
}

// The block just released is handed out again by the next request of the same class.
TEST(CQlnMemAllocatorTest, ReleasedBlockIsReusedFirst) {
  void* a = CQlnMemAllocator::allocate(200);
  CQlnMemAllocator::release(a);
  void* b = CQlnMemAllocator::allocate(200);
  EXPECT_EQ(a, b);
  CQlnMemAllocator::release(b);
}

TEST(CQlnMemAllocatorTest, LargeBlockRecoversHeapPointerForEveryAlignment) {
  constexpr std::size_t kSize = 5000;
  // Sixteen spare bytes let the raw pointer take every offset from 0 to 15 while the block still
  // fits the buffer.
  std::vector<unsigned char> heap(CQlnMemAllocator::largeAllocationSize(kSize) + 16);
  for (std::size_t offset = 0; offset < 16; ++offset) {
    void* raw = heap.data() + offset;
    // placeLargeBlock lays a large block out inside memory already obtained, with no heap call, so
    // every alignment of the raw pointer can be tried.
    void* block = CQlnMemAllocator::placeLargeBlock(raw, kSize);
    auto* bytes = static_cast<unsigned char*>(block);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    const std::ptrdiff_t headroom = bytes - static_cast<unsigned char*>(raw);
    // The headroom spans 16 values, 25 to 40: alignment adds 0 to 15 bytes of padding on top of a
    // 25-byte minimum.
    EXPECT_GE(headroom, 25);
    EXPECT_LT(headroom, 41);
    // A class byte of 255 is what marks a block as large.
    EXPECT_EQ(bytes[-1], 255);
    // The header must lead back to the exact raw pointer whatever padding was used.
    EXPECT_EQ(CQlnMemAllocator::largeBlockHeap(block), raw) << "offset " << offset;
    EXPECT_EQ(CQlnMemAllocator::largeBlockSize(block), kSize);
    // The block must fit inside what was asked of the heap.
    EXPECT_LE(headroom + kSize, CQlnMemAllocator::largeAllocationSize(kSize));
    for (int i = 0; i < 16 && i < headroom - 17; ++i)
      EXPECT_EQ(static_cast<unsigned char*>(raw)[i], i);
  }
}

TEST(CQlnMemAllocatorTest, LargeBlocksRoundTripThroughTheSystemHeap) {
  // 4081 is one byte past the largest pooled class, so this takes the large path. Its capacity is
  // the exact request, not a rounded class.
  void* block = CQlnMemAllocator::allocate(4081);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(CQlnMemAllocator::capacity(block), 4081u);
  std::memset(block, 1, 4081);
  CQlnMemAllocator::release(block);  // ASan reports a mismatched free otherwise
}

TEST(CQlnMemAllocatorTest, ReallocateKeepsTheBlockWhenTheClassStays) {
  void* block = CQlnMemAllocator::allocate(32);
  // 20 and 32 both fall in class 1, so neither call moves the block.
  EXPECT_EQ(CQlnMemAllocator::reallocate(block, 32), block);
  EXPECT_EQ(CQlnMemAllocator::reallocate(block, 20), block);
  CQlnMemAllocator::release(block);

  void* large = CQlnMemAllocator::allocate(6000);
  // A large block asked for its own size again is also kept in place.
  EXPECT_EQ(CQlnMemAllocator::reallocate(large, 6000), large);
  CQlnMemAllocator::release(large);
}

TEST(CQlnMemAllocatorTest, ReallocateMovesOnlyWhatFits) {
  auto* block = static_cast<unsigned char*>(CQlnMemAllocator::allocate(64));
  for (int i = 0; i < 64; ++i) block[i] = static_cast<unsigned char>(i);
  // 64 bytes are class 3 and 16 bytes are class 0, so the block moves, and only the first 16 bytes
  // (the new capacity) are copied.
  auto* smaller = static_cast<unsigned char*>(CQlnMemAllocator::reallocate(block, 16));
  ASSERT_NE(smaller, block);
  EXPECT_EQ(CQlnMemAllocator::capacity(smaller), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(smaller[i], i);

  // Growing into the large path and then back down into a pooled class carries the same 16 bytes
  // each way.
  auto* larger = static_cast<unsigned char*>(CQlnMemAllocator::reallocate(smaller, 10000));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(larger[i], i);
  auto* back = static_cast<unsigned char*>(CQlnMemAllocator::reallocate(larger, 100));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], i);
  CQlnMemAllocator::release(back);

  // A null block makes reallocate act as a fresh allocation. 48 bytes are class 2, whose capacity
  // is exactly 48.
  void* fresh = CQlnMemAllocator::reallocate(nullptr, 48);
  EXPECT_EQ(CQlnMemAllocator::capacity(fresh), 48u);
  CQlnMemAllocator::release(fresh);
}

TEST(CQlnMemPoolTest, StrideAndGrowthLimitFollowBlockSize) {
  // In these cases the stride is a multiple of 16 with at least one byte beyond the block: 1 and
  // 16 both take 32, 40 takes 48, and 4080 takes 4096.
  EXPECT_EQ(CQlnMemPool::strideFor(1), 32u);
  EXPECT_EQ(CQlnMemPool::strideFor(16), 32u);
  EXPECT_EQ(CQlnMemPool::strideFor(40), 48u);
  EXPECT_EQ(CQlnMemPool::strideFor(4080), 4096u);
  // 496 gives a limit of 256, 512 and 2047 give 128, and 2048 gives 64, so the limit drops as
  // blocks cross 512 and 2048 bytes.
  EXPECT_EQ(CQlnMemPool::growthLimitFor(496), 256u);
  EXPECT_EQ(CQlnMemPool::growthLimitFor(512), 128u);
  EXPECT_EQ(CQlnMemPool::growthLimitFor(2047), 128u);
  EXPECT_EQ(CQlnMemPool::growthLimitFor(2048), 64u);
}

TEST(CQlnMemPoolTest, ChunksGrowByTenSixteenthsUpToTheLimit) {
  // A pool of 48-byte blocks marked with class byte 2, the class sizeClass gives for 48.
  CQlnMemPool pool(48, 2);
  // Each chunk adds ten sixteenths of the previous one, rounded down. For example, 56 + 35 = 91,
  // and 147 + 91 = 238 because 147 * 10 / 16 is 91.875. Growth stops at 386, so the last two
  // chunks match.
  const std::uint32_t expected[] = {4, 6, 9, 14, 22, 35, 56, 91, 147, 238, 386, 386};
  std::vector<void*> held;
  for (std::uint32_t chunkBlocks : expected) {
    EXPECT_EQ(pool.nextChunkBlocks(), chunkBlocks);
    // Draining exactly one chunk forces exactly one more carve.
    for (std::uint32_t i = 0; i < chunkBlocks; ++i) held.push_back(pool.allocate());
  }
  // Every block is distinct, aligned and marked.
  std::vector<void*> sorted = held;
  std::sort(sorted.begin(), sorted.end());
  // After sorting, a repeated pointer would sit next to its twin, so adjacent_find finding none
  // means no block was handed out twice.
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (void* block : held) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(static_cast<std::uint8_t*>(block)[-1], 2);
    std::memset(block, 0x5A, 48);
  }
  for (void* block : held) pool.release(block);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(CQlnMemAllocatorDeathTest, UseAfterReleaseIsCaughtUnderAddressSanitizer) {
  // Volatile keeps the compiler from dropping the writes through the pointer.
  auto* block = static_cast<volatile char*>(CQlnMemAllocator::allocate(64));
  block[40] = 1;
  CQlnMemAllocator::release(const_cast<char*>(block));
  // Released pooled memory is poisoned for AddressSanitizer, so the write after release aborts the
  // process with a use-after-poison report.
  EXPECT_DEATH(block[40] = 2, "use-after-poison");
}
#endif

}  // namespace
}  // namespace qln::test

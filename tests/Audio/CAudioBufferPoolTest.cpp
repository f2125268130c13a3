/*
 * Tests the audio buffer pool. Lengths map to size classes of 512 bytes, and one extra class takes
 * longer blocks. prepare creates buffers or keeps the ones it has, and acquire hands out
 * reference-counted buffers that go back to the pool when their last reference is dropped. acquire
 * serves a length from the pool's free buffers that are large enough and returns an empty
 * reference when none is left.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Audio/CAudioBufferPool.h"

namespace qln::test {
namespace {

TEST(CAudioBufferPoolTest, SizeClassesAreOf512Bytes) {
  struct {
    std::int32_t length;
    std::int32_t sizeClass;
  } const kCases[] = {
      {1, 0},   {64, 0},  {65, 1},     {128, 1},    {129, 2},
      {512, 7}, {513, 8}, {8191, 127}, {8192, 127}, {8193, CAudioBufferPool::kLargeClass},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    // Class k = (length x 8 - 1) / 512 serves up to (k + 1) x 512 bytes.
    EXPECT_EQ(CAudioBufferPool::sizeClass(c.length), c.sizeClass);
    if (c.sizeClass < CAudioBufferPool::kLargeClass) {
      const std::int32_t capacity = CAudioBufferPool::classCapacity(c.sizeClass);
      EXPECT_EQ(capacity * 8, (c.sizeClass + 1) * 512);
      EXPECT_GE(capacity, c.length);
      // A capacity exceeds its length by less than one class step of 64 samples.
      EXPECT_LT(capacity - c.length, 64);
    }
  }
  EXPECT_EQ(CAudioBufferPool::kLargeClass, 128);
}

TEST(CAudioBufferPoolTest, PreparedBuffersServeEveryShorterBlockUntilExhausted) {
  CAudioBufferPool pool;
  // Three buffers of capacity 512, each able to serve any length up to 512.
  ASSERT_FALSE(pool.prepare(512, 3));
  EXPECT_EQ(pool.freeCount(), 3);
  std::vector<CAudioBufferRef> held;
  for (const std::int32_t length : {1, 300, 512}) {
    CAudioBufferRef ref = pool.acquire(length);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref.get()->capacity(), 512);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ref.data()) % CAudioBuffer::kAlignment, 0u);
    held.push_back(std::move(ref));
  }
  // With all three held, acquire returns an empty reference, and a length over 512 does too.
  EXPECT_FALSE(pool.acquire(1));
  EXPECT_FALSE(pool.acquire(513));
  EXPECT_EQ(pool.freeCount(), 0);
  // Dropping one reference returns that buffer to the pool.
  held.pop_back();
  EXPECT_EQ(pool.freeCount(), 1);
  EXPECT_TRUE(pool.acquire(64));
}

TEST(CAudioBufferPoolTest, SharedReferencesReturnTheBufferWithTheLastOne) {
  CAudioBufferPool pool;
  ASSERT_FALSE(pool.prepare(64, 1));
  CAudioBufferRef first = pool.acquire(64);
  CAudioBuffer* buffer = first.get();
  // Copies share the buffer and raise its use count.
  CAudioBufferRef second = first;
  CAudioBufferRef third;
  third = second;
  EXPECT_EQ(buffer->useCount(), 3);
  EXPECT_EQ(second.data(), first.data());
  // A move leaves the count alone and empties the source.
  CAudioBufferRef moved = std::move(first);
  EXPECT_FALSE(first);
  EXPECT_EQ(buffer->useCount(), 3);
  second.reset();
  third = CAudioBufferRef();
  // The buffer goes back only when its last reference is dropped.
  EXPECT_EQ(pool.freeCount(), 0);
  moved.reset();
  EXPECT_EQ(pool.freeCount(), 1);
  EXPECT_EQ(pool.acquire(1).get(), buffer);
}

TEST(CAudioBufferPoolTest, LongBlocksShareTheExtraClassWhoseBuffersGrowInPrepare) {
  CAudioBufferPool pool;
  // 10000 is past class 127, so both buffers go to kLargeClass, with a capacity of exactly that
  // length.
  ASSERT_FALSE(pool.prepare(10000, 2));
  CAudioBufferRef large = pool.acquire(10000);
  ASSERT_TRUE(large);
  EXPECT_EQ(large.get()->sizeClass(), CAudioBufferPool::kLargeClass);
  EXPECT_EQ(large.get()->capacity(), 10000);
  EXPECT_FALSE(pool.acquire(10001));
  // A short block is served by the extra class when no regular class has a buffer.
  CAudioBufferRef shortOne = pool.acquire(16);
  ASSERT_TRUE(shortOne);
  EXPECT_EQ(shortOne.get()->sizeClass(), CAudioBufferPool::kLargeClass);
  large.reset();
  shortOne.reset();

  // A longer preparation grows the two large buffers rather than adding new ones.
  ASSERT_FALSE(pool.prepare(20000, 2));
  EXPECT_EQ(pool.bufferCount(), 2);
  CAudioBufferRef grown = pool.acquire(20000);
  ASSERT_TRUE(grown);
  EXPECT_EQ(grown.get()->capacity(), 20000);
}

TEST(CAudioBufferPoolTest, ShorterPreparationKeepsLargerBuffersAndTopsUpTheCount) {
  CAudioBufferPool pool;
  ASSERT_FALSE(pool.prepare(4096, 1));
  // The 4096 buffer, class 63, is kept, and two class-0 buffers top the count up to 3.
  ASSERT_FALSE(pool.prepare(64, 3));
  EXPECT_EQ(pool.bufferCount(), 3);
  // The fresh ones are of class 0, the kept one of class 63: the own class goes first.
  std::vector<std::int32_t> classes;
  std::vector<CAudioBufferRef> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(pool.acquire(64));
    ASSERT_TRUE(held.back());
    classes.push_back(held.back().get()->sizeClass());
  }
  // A length's own class is used first; the larger kept buffer comes last.
  EXPECT_EQ(classes, (std::vector<std::int32_t>{0, 0, 63}));
}

TEST(CAudioBufferPoolTest, BufferInUseThroughAPreparationStaysOwned) {
  CAudioBufferPool pool;
  ASSERT_FALSE(pool.prepare(64, 1));
  CAudioBufferRef held = pool.acquire(64);
  // The held buffer still counts; one of 128 is added to reach 2, and only that one is free.
  ASSERT_FALSE(pool.prepare(128, 2));
  EXPECT_EQ(pool.bufferCount(), 2);
  EXPECT_EQ(pool.freeCount(), 1);
  held.reset();
  EXPECT_EQ(pool.freeCount(), 2);
  // The short one serves short blocks only.
  CAudioBufferRef longer = pool.acquire(128);
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer.get()->capacity(), 128);
  // The held buffer, once released, has capacity 64, so it cannot serve 128.
  EXPECT_FALSE(pool.acquire(128));
  EXPECT_TRUE(pool.acquire(64));
}

}  // namespace
}  // namespace qln::test

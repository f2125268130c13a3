/*
 * These stress tests look for blocks that CQlnMemAllocator and CQlnMemPool hand out twice under
 * concurrent use. Each thread fills every block it gets with a unique token and checks the token
 * before releasing the block. A block given to two owners would show the second owner's token to
 * the first. Threads also pass blocks through a shared mailbox, so a block is often released by a
 * thread other than the one that allocated it. The pool test checks that blocks carved
 * concurrently from one pool have distinct addresses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Core/CQlnMemAllocator.h"
#include "Core/CQlnMemPool.h"

namespace qln::test {
namespace {

// Each live block carries its owner's token in every word; a block handed out
// twice is overwritten by its second owner and caught before release.

void stamp(void* block, std::size_t bytes, std::uint64_t token) {
  // Only whole 8-byte words are written. For 100 bytes that is 12 words, and the last 4 bytes are
  // not checked.
  auto* words = static_cast<std::uint64_t*>(block);
  for (std::size_t i = 0; i < bytes / sizeof token; ++i) words[i] = token;
}

bool intact(const void* block, std::size_t bytes, std::uint64_t token) {
  const auto* words = static_cast<const std::uint64_t*>(block);
  for (std::size_t i = 0; i < bytes / sizeof token; ++i) {
    if (words[i] != token) return false;
  }
  return true;
}

// A mailbox through which threads pass blocks for others to release.
class Mailbox {
 public:
  // Holds the block, its size and the token stamped into it, so whoever releases it can check it
  // first.
  struct Letter {
    void* block;
    std::size_t bytes;
    std::uint64_t token;
  };
  void post(const Letter& letter) {
    std::lock_guard guard(lock);
    letters.push_back(letter);
  }
  // Takes the most recently posted letter under the lock. It returns false when the mailbox is
  // empty.
  bool take(Letter& letter) {
    std::lock_guard guard(lock);
    if (letters.empty()) return false;
    letter = letters.back();
    letters.pop_back();
    return true;
  }

 private:
  std::mutex lock;
  std::vector<Letter> letters;
};

TEST(CQlnMemAllocatorConcurrencyTest, ThreadsNeverShareABlockAndReleaseEachOthers) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  // Several sizes per thread send requests to different block sizes, so more than one size is
  // exercised at the same time.
  const std::size_t sizes[] = {16, 24, 48, 100, 512, 4080, 5000};
  Mailbox mailbox;
  std::atomic<int> corrupted{0};
  std::atomic<std::uint64_t> nextToken{1};

  auto worker = [&](int seed) {
    std::vector<Mailbox::Letter> mine;
    for (int round = 0; round < kRounds; ++round) {
      const std::size_t bytes = sizes[(round + seed) % std::size(sizes)];
      void* block = CQlnMemAllocator::allocate(bytes);
      // fetch_add gives each block a token no other block in the run has.
      const std::uint64_t token = nextToken.fetch_add(1);
      stamp(block, bytes, token);
      Mailbox::Letter letter{block, bytes, token};
      // Even rounds post the block for any thread to release. Odd rounds keep it in this thread's
      // own list.
      if (round % 2 == 0)
        mailbox.post(letter);
      else
        mine.push_back(letter);
      // Blocks are freed when more than 16 are held or on every third round. The oldest own block
      // is preferred, but on multiples of five a mailbox block is taken instead. If the mailbox is
      // empty, that round skips the release.
      if (mine.size() > 16 || round % 3 == 0) {
        Mailbox::Letter other;
        if (!mine.empty() && round % 5 != 0) {
          other = mine.front();
          mine.erase(mine.begin());
        } else if (!mailbox.take(other)) {
          continue;
        }
        if (!intact(other.block, other.bytes, other.token)) ++corrupted;
        CQlnMemAllocator::release(other.block);
      }
    }
    for (const Mailbox::Letter& letter : mine) {
      if (!intact(letter.block, letter.bytes, letter.token)) ++corrupted;
      CQlnMemAllocator::release(letter.block);
    }
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
  for (std::thread& t : threads) t.join();
  // After all threads have joined, whatever is left in the mailbox is checked and released by the
  // main thread.
  Mailbox::Letter rest;
  while (mailbox.take(rest)) {
    if (!intact(rest.block, rest.bytes, rest.token)) ++corrupted;
    CQlnMemAllocator::release(rest.block);
  }
  EXPECT_EQ(corrupted.load(), 0);
}

// Threads that find a pool empty race to carve it; only one carves at a time
// and the others must still get distinct blocks.
TEST(CQlnMemAllocatorConcurrencyTest, ConcurrentCarvingHandsOutDistinctBlocks) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 3000;
  // Each block is 64 bytes, the size used for stamping below.
  CQlnMemPool pool(64, 3);
  std::array<std::vector<void*>, kThreads> got;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        void* block = pool.allocate();
        // Each block is stamped with the thread's index. A block shared with another thread would
        // be overwritten with a different index before the final check.
        stamp(block, 64, static_cast<std::uint64_t>(t));
        got[t].push_back(block);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<void*> all;
  for (int t = 0; t < kThreads; ++t) {
    for (void* block : got[t]) {
      EXPECT_TRUE(intact(block, 64, static_cast<std::uint64_t>(t)));
      all.push_back(block);
    }
  }
  // Sorting puts equal addresses next to each other, so adjacent_find finds any block handed out
  // twice.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  for (void* block : all) pool.release(block);
}

}  // namespace
}  // namespace qln::test

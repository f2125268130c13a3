#include "Core/CLockFreeStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qln::test {
namespace {

// A free block as the stack sees it: the link in its first 8 bytes, then an
// ownership word that proves no two threads hold the block at once.
struct alignas(16) Node {
  void* link;
  std::atomic<int> owner;
};

// Few nodes and many threads popping and pushing them back: the pattern in
// which an untagged stack suffers ABA (a node popped, reused and pushed again
// between another thread's read of the head and its exchange).
TEST(CLockFreeStackConcurrencyTest, PopPushStormNeverDuplicatesOrLosesNodes) {
  constexpr int kNodes = 6;
  constexpr int kThreads = 4;
  constexpr int kRounds = 200000;
  std::vector<Node> nodes(kNodes);
  CLockFreeStack stack;
  for (Node& node : nodes) {
    node.owner.store(0);
    stack.push(&node);
  }

  std::atomic<int> doubleOwned{0};
  std::vector<std::thread> threads;
  for (int t = 1; t <= kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        auto* node = static_cast<Node*>(stack.pop());
        if (!node) continue;
        int expected = 0;
        if (!node->owner.compare_exchange_strong(expected, t)) ++doubleOwned;
        node->owner.store(0);
        stack.push(node);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(doubleOwned.load(), 0);
  int count = 0;
  while (stack.pop()) ++count;
  EXPECT_EQ(count, kNodes);
}

}  // namespace
}  // namespace qln::test

// Processing allocates nothing from the heap and waits for no lock, for
// every block length up to 8192 samples and every bypass state, while
// another thread holds every parameter's lock and changes the values.
//
// The global operator new and delete are replaced here by versions that
// count the allocations of a thread that asks to be counted. That is why this
// test has a program of its own: the replacement would take the sanitizers'
// new/delete checks away from every other test beside it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioParamGuard.h"
#include "Audio/GraphFixture.h"

namespace {

thread_local bool gCounting = false;
std::atomic<long> gAllocations{0};

void* allocateOrNull(std::size_t size, std::size_t alignment) noexcept {
  if (gCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t bytes = size == 0 ? 1 : size;
  return alignment <= alignof(std::max_align_t)
             ? std::malloc(bytes)
             : std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}

void* allocate(std::size_t size, std::size_t alignment) {
  void* block = allocateOrNull(size, alignment);
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size) {
  return allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}

namespace qln::test {
namespace {

// Counts the calling thread's heap allocations while it lives.
class AllocationCount {
 public:
  AllocationCount() : start(gAllocations.load()) { gCounting = true; }
  ~AllocationCount() { gCounting = false; }
  long made() const { return gAllocations.load() - start; }

 private:
  long start;
};

// Holds the lock of every given parameter and keeps changing their values
// until release() or a timeout; tells whether release() came in time.
class LockHolder {
 public:
  LockHolder(CAudioParamCollector& collector, std::vector<CAudioParam*> params)
      : worker([this, &collector, params] { hold(collector, params); }) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return holding; });
  }
  ~LockHolder() { release(); }

  // True when called while the locks were still held.
  bool release() {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
    return inTime;
  }

 private:
  static constexpr auto kPatience = std::chrono::seconds(120);

  void hold(CAudioParamCollector& collector, const std::vector<CAudioParam*>& params) {
    CAudioParamGuard guard(&collector);
    std::vector<std::unique_ptr<CAudioParamGuard::CHold>> holds;
    for (CAudioParam* param : params) {
      holds.push_back(std::make_unique<CAudioParamGuard::CHold>(guard, *param));
    }
    {
      std::lock_guard lock(mutex);
      holding = true;
    }
    changed.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (int round = 0;; ++round) {
      for (CAudioParam* param : params) {
        // 1 to 4: a gain, a stack count; the bypass switches are set apart.
        if (param->name().rfind("bp", 0) != 0) {
          EXPECT_FALSE(param->setValue(round % 2, 0, 1.0 + round % 4, nullptr, &guard));
        }
      }
      std::unique_lock lock(mutex);
      if (changed.wait_for(lock, std::chrono::milliseconds(1), [this] { return released; })) {
        inTime = true;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
    }
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool released = false;
  bool inTime = false;
  std::thread worker;
};

class CAudioProcessRealtimeTest : public GraphFixture {
 protected:
  static constexpr std::int32_t kLongest = 8192;
  static constexpr std::int32_t kChannels = 2;

  // in -> g1 (smooth) -> slow (bypassed by bp 1) -> stack (count copies)
  // -> g2 (bypassed by bp 2) -> join, with a dry link from in to join.
  void SetUp() override {
    CDataNode rt = node("audio:process-def", "rt", {{"is-auto-links", "true"}});
    rt.addChild(paramNode("bp", "0"));
    rt.addChild(paramNode("count", "2"));
    rt.addChild(paramNode("level", "1"));
    for (const char* id : {"1", "2"}) {
      rt.addChild(
          node("audio:process-bypass-state", std::string("s") + id,
               {{"id", id}, {"param", id == std::string("1") ? "bp" : "bp2"}, {"value", "1"}}));
    }
    rt.addChild(paramNode("bp2", "0"));
    rt.addChild(node("audio:modNode", "in"));
    CDataNode g1 = node(kTagGain, "g1", {{"is-smooth-update", "true"}, {"xfade-length", "0.001"}});
    g1.addChild(alloc("^level", CTestGainModule::kGainSlot, {{"is-smooth-update", "true"}}));
    rt.addChild(g1);
    rt.addChild(node(kTagLatency, "slow", {{"latency", "30"}, {"bypass-state-id", "1"}}));
    CDataNode stack = node(kTagGain, "stack", {{"is-stacked", "true"}, {"stack-param", "^count"}});
    stack.addChild(alloc("^level", CTestGainModule::kGainSlot));
    rt.addChild(stack);
    CDataNode g2 = node(kTagGain, "g2", {{"bypass-state-id", "2"}});
    g2.addChild(alloc("^level", CTestGainModule::kBiasSlot));
    rt.addChild(g2);
    rt.addChild(node("audio:modNode", "join"));
    rt.addChild(link("in", "join"));
    define(rt);
    makeGraph("rt", kLongest, kChannels);
    const std::int32_t groups[] = {0, 1};
    graph->setChannelGroups(groups);
    ASSERT_FALSE(graph->prepare(kRate, kLongest, kChannels));
  }

  std::vector<CAudioParam*> params() {
    std::vector<CAudioParam*> all;
    for (const char* name : {"bp", "bp2", "count", "level"}) {
      all.push_back(&live(std::string("plugin.rt.") + name));
    }
    return all;
  }
};

TEST_F(CAudioProcessRealtimeTest, NoHeapAllocationAndNoLockWaitForAnyBlockLengthOrState) {
  std::vector<double> input(kLongest, 0.5);
  std::vector<std::vector<double>> output(kChannels, std::vector<double>(kLongest));
  const double* inputs[] = {input.data(), input.data()};
  double* outputs[] = {output[0].data(), output[1].data()};
  constexpr std::int32_t kStates = 4;
  for (std::int32_t state = 0; state < kStates; ++state) {
    SCOPED_TRACE(state);
    set("plugin.rt.bp", state & 1 ? 1.0 : 0.0);
    set("plugin.rt.bp2", state & 2 ? 1.0 : 0.0);
    LockHolder holder(*collector, params());
    long allocations = 0;
    {
      const AllocationCount count;
      for (std::int32_t length = 1 + state; length <= kLongest; length += kStates) {
        graph->process(inputs, outputs, length);
      }
      allocations = count.made();
    }
    EXPECT_TRUE(holder.release()) << "processing waited for a parameter lock";
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(std::isfinite(output[0][0]) && std::isfinite(output[1][0]));
    EXPECT_EQ(top().sequence().size(),
              static_cast<std::size_t>(6 - (state & 1 ? 1 : 0) - (state & 2 ? 1 : 0)));
  }
}

TEST_F(CAudioProcessRealtimeTest, CountedAllocationsAreSeen) {
  const AllocationCount count;
  auto made = std::make_unique<int>(1);
  EXPECT_EQ(count.made(), 1);
}

}  // namespace
}  // namespace qln::test

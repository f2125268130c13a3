// Pooled allocate+release pairs against malloc/free, single-threaded and with
// two threads where every block is released by the other thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Core/CQlnMemAllocator.h"
#include "support/CMedianReporter.h"

namespace {

using qln::CQlnMemAllocator;

// Request sizes cycled through by every run: all multiples of 16 from 16 to
// `largest` bytes.
std::vector<std::size_t> requestSizes(std::size_t largest) {
  std::vector<std::size_t> sizes;
  for (std::size_t n = 16; n <= largest; n += 16) sizes.push_back(n);
  return sizes;
}

struct PoolApi {
  static void* allocate(std::size_t n) { return CQlnMemAllocator::allocate(n); }
  static void release(void* p) { CQlnMemAllocator::release(p); }
};

struct MallocApi {
  static void* allocate(std::size_t n) { return std::malloc(n); }
  static void release(void* p) { std::free(p); }
};

// Blocks held at once per thread, so both allocators work beyond a single
// hot block per size.
constexpr std::size_t kLiveBlocks = 64;

template <class Api>
void singleThread(benchmark::State& state) {
  const std::vector<std::size_t> sizes = requestSizes(static_cast<std::size_t>(state.range(0)));
  std::vector<void*> live(kLiveBlocks, nullptr);
  std::size_t next = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kLiveBlocks; ++i) {
      live[i] = Api::allocate(sizes[next]);
      benchmark::DoNotOptimize(live[i]);
      next = next + 1 == sizes.size() ? 0 : next + 1;
    }
    for (void* p : live) Api::release(p);
  }
  state.SetItemsProcessed(state.iterations() * kLiveBlocks);
}

// A single-producer single-consumer ring of block pointers.
class Ring {
 public:
  bool push(void* p) {
    const std::size_t h = head.load(std::memory_order_relaxed);
    if (h - tail.load(std::memory_order_acquire) == kSize) return false;
    slots[h % kSize] = p;
    head.store(h + 1, std::memory_order_release);
    return true;
  }
  void* pop() {
    const std::size_t t = tail.load(std::memory_order_relaxed);
    if (t == head.load(std::memory_order_acquire)) return nullptr;
    void* p = slots[t % kSize];
    tail.store(t + 1, std::memory_order_release);
    return p;
  }

 private:
  static constexpr std::size_t kSize = 4096;
  void* slots[kSize] = {};
  alignas(64) std::atomic<std::size_t> head{0};
  alignas(64) std::atomic<std::size_t> tail{0};
};

// rings[i] carries blocks allocated by thread i to the other thread.
Ring rings[2];

// Two threads, each allocating and handing its blocks to the other, which
// releases them: buffers made on one thread and freed on another. A block that
// finds the ring full is released by its own thread, so neither thread ever
// waits for the other.
template <class Api>
void crossThread(benchmark::State& state) {
  const std::vector<std::size_t> sizes = requestSizes(static_cast<std::size_t>(state.range(0)));
  Ring& outgoing = rings[state.thread_index()];
  Ring& incoming = rings[1 - state.thread_index()];
  std::size_t next = static_cast<std::size_t>(state.thread_index()) * 7;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kLiveBlocks; ++i) {
      void* p = Api::allocate(sizes[next]);
      benchmark::DoNotOptimize(p);
      next = next + 1 == sizes.size() ? 0 : next + 1;
      if (!outgoing.push(p)) Api::release(p);
    }
    for (std::size_t i = 0; i < kLiveBlocks; ++i) {
      void* q = incoming.pop();
      if (!q) break;
      Api::release(q);
    }
  }
  state.SetItemsProcessed(state.iterations() * kLiveBlocks);
}

void BM_PoolSingleThread(benchmark::State& s) {
  singleThread<PoolApi>(s);
}
void BM_MallocSingleThread(benchmark::State& s) {
  singleThread<MallocApi>(s);
}
void BM_PoolCrossThread(benchmark::State& s) {
  crossThread<PoolApi>(s);
}
void BM_MallocCrossThread(benchmark::State& s) {
  crossThread<MallocApi>(s);
}

// The whole pooled range, and the small sizes that glibc serves from its
// per-thread cache.
constexpr int kAllPooledSizes = 4080;
constexpr int kSmallSizes = 256;
using qln::bench::kRepetitions;

// Both size sets, repeated so that the ratios compare medians.
void sizeSets(benchmark::internal::Benchmark* bench) {
  bench->Arg(kAllPooledSizes)
      ->Arg(kSmallSizes)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_MallocSingleThread)->Apply(sizeSets);
BENCHMARK(BM_PoolSingleThread)->Apply(sizeSets);
BENCHMARK(BM_MallocCrossThread)->Apply(sizeSets)->Threads(2)->UseRealTime();
BENCHMARK(BM_PoolCrossThread)->Apply(sizeSets)->Threads(2)->UseRealTime();

// Prints "pool is N.NNx faster than malloc" for each pair measured in this run.
class RatioReporter : public qln::bench::CMedianReporter {
 protected:
  void printRatios() override {
    for (const std::string& range :
         {std::to_string(kAllPooledSizes), std::to_string(kSmallSizes)}) {
      printRatio("single thread", range, "SingleThread/" + range);
      printRatio("two threads, cross-thread release", range,
                 "CrossThread/" + range + "/real_time/threads:2");
    }
  }

 private:
  void printRatio(const char* what, const std::string& range, const std::string& name) {
    const std::optional<double> pool = medianRate("BM_Pool" + name);
    const std::optional<double> base = medianRate("BM_Malloc" + name);
    if (!pool || !base) return;
    std::printf("alloc ratio (%s, sizes 16..%s): pool is %.2fx faster than malloc/free\n", what,
                range.c_str(), *pool / *base);
  }
};

}  // namespace

int main(int argc, char** argv) {
  return qln::bench::runBenchmarks<RatioReporter>(argc, argv);
}

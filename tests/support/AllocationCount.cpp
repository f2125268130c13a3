// The global operator new and delete are replaced here by versions that
// count the allocations of a thread that asks to be counted. That is why the
// real-time tests have a program of their own: the replacement would take
// the sanitizers' new/delete checks away from every other test beside them.
#include "support/AllocationCount.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Thread-local, so only the thread that made an AllocationCount is counted; the control thread of
// the real-time test can allocate without changing the result.
thread_local bool gCounting = false;
// The counted threads share one total; relaxed increments are enough because only the final sum is
// read.
std::atomic<long> gAllocations{0};

// Counts before allocating, so a failed request is counted too. A zero size becomes one byte so
// each call returns its own block. aligned_alloc needs a size that is a multiple of the alignment,
// so 100 bytes at 64 is rounded up to 128.
void* allocateOrNull(std::size_t size, std::size_t alignment) noexcept {
  if (gCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t bytes = size == 0 ? 1 : size;
  return alignment <= alignof(std::max_align_t)
             ? std::malloc(bytes)
             : std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}

// The throwing forms turn a null block into std::bad_alloc, as operator new must.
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
// Every form calls free, because blocks from malloc and from aligned_alloc are both released by
// it.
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

// The total at construction is saved, so made() returns only the allocations after it, from any
// thread that is counting.
AllocationCount::AllocationCount() : start(gAllocations.load()) {
  gCounting = true;
}

AllocationCount::~AllocationCount() {
  gCounting = false;
}

long AllocationCount::made() const {
  return gAllocations.load() - start;
}

}  // namespace qln::test

#pragma once

#include <cstddef>
#include <limits>
#include <new>

#include "Core/CQlnMemAllocator.h"

namespace qln {

// A standard-library allocator over the pooled allocator, for containers
// whose nodes should come from its lock-free free lists rather than the
// system heap. Stateless: every instance can release what another allocated.
// [any thread]
template <class T>
class CPoolAllocator {
 public:
  using value_type = T;
  static_assert(alignof(T) <= CQlnMemAllocator::kGranularity, "pooled blocks are 16-byte aligned");

  CPoolAllocator() noexcept = default;
  template <class U>
  CPoolAllocator(const CPoolAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    if (void* block = CQlnMemAllocator::allocate(n * sizeof(T))) return static_cast<T*>(block);
    throw std::bad_alloc();
  }
  void deallocate(T* block, std::size_t) noexcept { CQlnMemAllocator::release(block); }

  template <class U>
  bool operator==(const CPoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace qln

#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Core/CQlnMemPool.h"

namespace qln {

// A pool sized to one frequently created type. Its blocks are marked with the
// size class whose stride they share, so a block that reaches
// CQlnMemAllocator::release by mistake still lands on a list of blocks of the
// same layout. Destroying the pool returns its chunks to the system heap: every
// object must have been destroyed first. [any thread]
template <class T>
class CQlnTypePool {
 public:
  static_assert(alignof(T) <= CQlnMemPool::kAlignment, "pooled types are 16-byte aligned at most");

  CQlnTypePool() = default;
  CQlnTypePool(const CQlnTypePool&) = delete;
  CQlnTypePool& operator=(const CQlnTypePool&) = delete;

  // Null when the system heap is exhausted.
  template <class... Args>
  T* create(Args&&... args) {
    void* block = pool.allocate();
    if (!block) return nullptr;
    CQlnMemPool::markInUse(block, sizeof(T));
    return new (block) T(std::forward<Args>(args)...);
  }

  void destroy(T* object) noexcept {
    if (!object) return;
    object->~T();
    CQlnMemPool::markFree(object, sizeof(T));
    pool.release(object);
  }

  static constexpr std::uint8_t classByte() noexcept {
    return static_cast<std::uint8_t>(CQlnMemPool::strideFor(sizeof(T)) / CQlnMemPool::kAlignment -
                                     2);
  }

 private:
  CQlnMemPool pool{sizeof(T), classByte()};
};

}  // namespace qln

#include "Audio/CAudioBuffer.h"

#include "Audio/CAudioBufferPool.h"

namespace qln {

CAudioBufferRef::CAudioBufferRef(const CAudioBufferRef& other) noexcept : buffer(other.buffer) {
  if (buffer) buffer->references.fetch_add(1, std::memory_order_relaxed);
}

CAudioBufferRef& CAudioBufferRef::operator=(const CAudioBufferRef& other) noexcept {
  if (other.buffer) other.buffer->references.fetch_add(1, std::memory_order_relaxed);
  reset();
  buffer = other.buffer;
  return *this;
}

CAudioBufferRef& CAudioBufferRef::operator=(CAudioBufferRef&& other) noexcept {
  if (this != &other) {
    reset();
    buffer = other.buffer;
    other.buffer = nullptr;
  }
  return *this;
}

CAudioBufferRef CAudioBufferRef::adopt(CAudioBuffer* fresh) noexcept {
  CAudioBufferRef ref;
  if (fresh) {
    fresh->references.store(1, std::memory_order_relaxed);
    ref.buffer = fresh;
  }
  return ref;
}

// The writes of the last holder must be visible to whoever takes the buffer
// from the free list next, hence acquire-release on the final decrement.
void CAudioBufferRef::reset() noexcept {
  if (!buffer) return;
  CAudioBuffer* released = buffer;
  buffer = nullptr;
  if (released->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    released->pool->recycle(*released);
  }
}

}  // namespace qln

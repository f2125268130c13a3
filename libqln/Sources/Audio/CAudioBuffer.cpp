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
// Most releases are of the only reference: then no other thread holds one to
// copy, nobody else can change the count, and a plain store ends it without
// the locked decrement; the acquiring load still orders the writes of
// holders that let go before.
void CAudioBufferRef::reset() noexcept {
  if (!buffer) return;
  CAudioBuffer* released = buffer;
  buffer = nullptr;
  if (released->references.load(std::memory_order_acquire) == 1) {
    released->references.store(0, std::memory_order_relaxed);
    released->pool->recycle(*released);
    return;
  }
  if (released->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    released->pool->recycle(*released);
  }
}

}  // namespace qln

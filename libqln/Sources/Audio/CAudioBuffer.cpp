/*
 * Starts a fresh buffer's reference count at one, and hands a buffer whose last reference ended
 * back to the pool that made it.
 */
#include "Audio/CAudioBuffer.h"

#include "Audio/CAudioBufferPool.h"

namespace qln {

CAudioBufferRef CAudioBufferRef::adopt(CAudioBuffer* fresh) noexcept {
  CAudioBufferRef ref;
  if (fresh) {
    fresh->references = 1;
    ref.buffer = fresh;
  }
  return ref;
}

void CAudioBufferRef::recycle(CAudioBuffer& released) noexcept {
  released.pool->recycle(released);
}

}  // namespace qln

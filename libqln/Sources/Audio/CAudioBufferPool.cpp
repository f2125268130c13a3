/*
 * Owns the pool's buffers and moves them between their users and the free stacks. prepare, on the
 * main thread, drains every free list and frees the free buffers shorter than the new maximum. It
 * then allocates up to the wanted count in the class of the longest block, pushes each
 * unreferenced buffer back on its class's stack and rebuilds the table of stocked classes. acquire
 * walks that table upward from the request's class and pops the first free buffer, falling back to
 * the large class. popFrom and recycle pop from and push onto the stacks linked through freeLink.
 */
#include "Audio/CAudioBufferPool.h"

#include <algorithm>
#include <new>

namespace qln {

CAudioBufferPool::~CAudioBufferPool() {
  for (CAudioBuffer* buffer : buffers) freeBuffer(buffer);
}

CErrorPtr CAudioBufferPool::prepare(std::int32_t maxLength, std::int32_t count) {
  // A zero or negative maximum is treated as 1, which keeps sizeClass in range.
  const std::int32_t length = std::max(maxLength, 1);
  const std::int32_t wanted = sizeClass(length);
  // Example: maxLength 100 gives class (800 - 1) / 512 = 1 with 128 samples; 10000 is above 8192,
  // so it gets the large class with exactly 10000 samples.
  const std::int32_t samples = wanted == kLargeClass ? length : classCapacity(wanted);
  std::vector<CAudioBuffer*> drained = drain();
  // Sorted so that each owned buffer can be looked up by binary search.
  std::sort(drained.begin(), drained.end());
  std::vector<CAudioBuffer*> kept;
  for (CAudioBuffer* buffer : buffers) {
    // A buffer still in use stays owned and comes back to its own list.
    const bool free = std::binary_search(drained.begin(), drained.end(), buffer);
    // Only a free buffer that is too short is freed; a buffer in use keeps its size, however
    // short.
    if (free && buffer->capacity() < length) {
      freeBuffer(buffer);
    } else {
      kept.push_back(buffer);
    }
  }
  buffers = std::move(kept);
  bool exhausted = false;
  // The count includes the kept buffers, in use or not. The first failed allocation ends the loop,
  // keeps what was made, and is reported after the lists are rebuilt.
  while (!exhausted && static_cast<std::int32_t>(buffers.size()) < count) {
    CAudioBuffer* made = makeBuffer(wanted, samples);
    exhausted = made == nullptr;
    if (made) buffers.push_back(made);
  }
  // Becomes the longest large-class buffer, so acquire can refuse a longer request without popping
  // anything.
  largeCapacity = 0;
  for (CAudioBuffer* buffer : buffers) {
    const std::int32_t classIndex = buffer->sizeClass();
    if (classIndex == kLargeClass) largeCapacity = std::max(largeCapacity, buffer->capacity());
    // Every free buffer was drained above, so pushing each unreferenced one rebuilds the lists
    // without duplicates. A buffer in use comes back through recycle when its last reference ends.
    if (buffer->useCount() == 0) recycle(*buffer);
  }
  listStockedClasses();
  preparedLength = length;
  if (exhausted) return QLN_ERROR(kMsgOutOfMemory, count, samples);
  return nullptr;
}

void CAudioBufferPool::listStockedClasses() {
  // Lists only regular classes; acquire handles the large class on its own.
  std::array<bool, kClassCount> stocked{};
  for (const CAudioBuffer* buffer : buffers) {
    const std::int32_t classIndex = buffer->sizeClass();
    if (classIndex != kLargeClass) stocked[static_cast<std::size_t>(classIndex)] = true;
  }
  stockedCount = 0;
  // Ascending order lets acquire meet the smallest class that fits first.
  for (std::int32_t classIndex = 0; classIndex < kClassCount; ++classIndex) {
    if (!stocked[static_cast<std::size_t>(classIndex)]) continue;
    stockedClasses[static_cast<std::size_t>(stockedCount++)] =
        static_cast<std::int16_t>(classIndex);
  }
}

std::vector<CAudioBuffer*> CAudioBufferPool::drain() {
  std::vector<CAudioBuffer*> drained;
  // The bound includes kLargeClass, so large buffers are drained too.
  for (std::int32_t classIndex = 0; classIndex <= kLargeClass; ++classIndex) {
    while (CAudioBuffer* buffer = popFrom(classIndex)) drained.push_back(buffer);
  }
  return drained;
}

CAudioBufferRef CAudioBufferPool::acquire(std::int32_t length) noexcept {
  if (length < 1) length = 1;
  const std::int32_t first = sizeClass(length);
  if (first != kLargeClass) {
    for (std::int32_t index = 0; index < stockedCount; ++index) {
      const std::int32_t classIndex = stockedClasses[static_cast<std::size_t>(index)];
      // Example: length 100 is class 1; with stocked classes 0, 1 and 5, class 0 is skipped, then
      // class 1 and class 5 are tried in turn.
      if (classIndex < first) continue;
      if (CAudioBuffer* buffer = popFrom(classIndex)) return CAudioBufferRef::adopt(buffer);
    }
  }
  // Also reached when every stocked regular class is empty, so a short request can still take a
  // large buffer if one is long enough.
  if (length > largeCapacity) return {};
  CAudioBuffer* large = popFrom(kLargeClass);
  // One kept in use through a preparation for longer blocks may be too short;
  // only prepare() replaces it.
  if (large && large->capacity() < length) {
    // It goes back to its stack unused, so a shorter request can still take it.
    recycle(*large);
    return {};
  }
  // With an empty large list, adopt gets null and returns an empty reference.
  return CAudioBufferRef::adopt(large);
}

CAudioBuffer* CAudioBufferPool::popFrom(std::int32_t sizeClass) noexcept {
  CAudioBuffer*& top = freeLists[static_cast<std::size_t>(sizeClass)];
  CAudioBuffer* taken = top;
  if (taken) top = taken->freeLink;
  return taken;
}

void CAudioBufferPool::recycle(CAudioBuffer& buffer) noexcept {
  CAudioBuffer*& top = freeLists[static_cast<std::size_t>(buffer.sizeClass())];
  buffer.freeLink = top;
  top = &buffer;
}

// Counted from the references rather than kept in a counter, which would
// cost every acquisition and release an atomic update on the audio thread.
std::int32_t CAudioBufferPool::freeCount() const {
  return static_cast<std::int32_t>(
      std::count_if(buffers.begin(), buffers.end(),
                    [](const CAudioBuffer* buffer) { return buffer->useCount() == 0; }));
}

CAudioBuffer* CAudioBufferPool::makeBuffer(std::int32_t sizeClass, std::int32_t samples) {
  const std::size_t bytes =
      CAudioBuffer::headerBytes() + static_cast<std::size_t>(samples) * sizeof(double);
  // Failure gives null rather than throwing. Example: 128 samples take headerBytes() plus 1024
  // bytes, with the samples starting on a 64-byte boundary.
  void* memory = ::operator new (bytes, std::align_val_t{CAudioBuffer::kAlignment}, std::nothrow);
  if (!memory) return nullptr;
  return new (memory) CAudioBuffer(*this, sizeClass, samples);
}

void CAudioBufferPool::freeBuffer(CAudioBuffer* buffer) {
  // The buffer was built by placement new in aligned memory, so it is destroyed explicitly and
  // released with the matching aligned delete.
  buffer->~CAudioBuffer();
  ::operator delete (buffer, std::align_val_t{CAudioBuffer::kAlignment});
}

}  // namespace qln

#pragma once

#include <cstddef>
#include <cstdint>

namespace qln {

class CAudioBufferPool;

// One pooled audio buffer: a header followed by room for capacity() doubles.
// Reference-counted through CAudioBufferRef; it goes back to its pool's free
// list of its size class when the last reference ends. Only the holder of
// the one reference that acquired it writes into it; a process that hands
// its input on as its output shares the buffer instead of copying it.
//
// A buffer belongs to its pool's thread of the moment: the audio thread
// while blocks run, the host main thread between them (prepare never runs
// beside process), so its count is a plain integer: a handover between
// those threads is ordered by the host's own synchronisation, and a block
// pays no locked instruction per link.
class CAudioBuffer {
 public:
  // Samples start on a cache line, which the vectorised kernels prefer.
  static constexpr std::size_t kAlignment = 64;

  CAudioBuffer(CAudioBufferPool& owner, std::int32_t sizeClass, std::int32_t samples) noexcept
      : pool(&owner), classIndex(sizeClass), sampleCapacity(samples) {}
  CAudioBuffer(const CAudioBuffer&) = delete;
  CAudioBuffer& operator=(const CAudioBuffer&) = delete;

  // The header rounded up to kAlignment; the samples follow it.
  static constexpr std::size_t headerBytes() {
    return (sizeof(CAudioBuffer) + kAlignment - 1) / kAlignment * kAlignment;
  }

  double* data() noexcept {
    return reinterpret_cast<double*>(reinterpret_cast<unsigned char*>(this) + headerBytes());
  }
  // In samples.
  std::int32_t capacity() const noexcept { return sampleCapacity; }
  std::int32_t sizeClass() const noexcept { return classIndex; }
  // References held now. [audio thread], or between blocks.
  std::int32_t useCount() const noexcept { return references; }

 private:
  friend class CAudioBufferPool;
  friend class CAudioBufferRef;

  // The next buffer down its class's free stack, while free.
  CAudioBuffer* freeLink = nullptr;
  CAudioBufferPool* pool;
  std::int32_t references = 0;
  std::int32_t classIndex;
  std::int32_t sampleCapacity;
};

// A counted reference to a pooled buffer, or none. Copying shares the
// buffer; the last reference to end returns it to its pool. All operations
// are noexcept and allocation-free. [audio thread], or between blocks: on
// the pool's thread of the moment, as the buffer.
class CAudioBufferRef {
 public:
  CAudioBufferRef() noexcept = default;
  CAudioBufferRef(const CAudioBufferRef& other) noexcept : buffer(other.buffer) {
    if (buffer) ++buffer->references;
  }
  CAudioBufferRef(CAudioBufferRef&& other) noexcept : buffer(other.buffer) {
    other.buffer = nullptr;
  }
  CAudioBufferRef& operator=(const CAudioBufferRef& other) noexcept {
    if (other.buffer) ++other.buffer->references;
    reset();
    buffer = other.buffer;
    return *this;
  }
  CAudioBufferRef& operator=(CAudioBufferRef&& other) noexcept {
    if (this != &other) {
      reset();
      buffer = other.buffer;
      other.buffer = nullptr;
    }
    return *this;
  }
  ~CAudioBufferRef() { reset(); }

  // Takes the first reference of a buffer fresh from its free list.
  static CAudioBufferRef adopt(CAudioBuffer* fresh) noexcept;

  void reset() noexcept {
    if (!buffer) return;
    CAudioBuffer* released = buffer;
    buffer = nullptr;
    if (--released->references == 0) recycle(*released);
  }
  explicit operator bool() const noexcept { return buffer != nullptr; }
  CAudioBuffer* get() const noexcept { return buffer; }
  // Null for no buffer.
  double* data() const noexcept { return buffer ? buffer->data() : nullptr; }

 private:
  // The last reference ended: back to the pool.
  static void recycle(CAudioBuffer& released) noexcept;

  CAudioBuffer* buffer = nullptr;
};

}  // namespace qln

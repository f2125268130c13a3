#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Audio/CAudioBuffer.h"
#include "Core/CError.h"

namespace qln {

// The audio buffers of one process graph, in size classes of 512 bytes
// (64 samples): class k = (length x 8 - 1) / 512 serves up to (k + 1) x 512
// bytes, so the 128 classes cover blocks of up to 8192 samples; longer
// blocks share one extra class whose buffers are as long as the prepared
// maximum block. Each class keeps its free buffers on a plain stack linked
// through the buffers: the pool and its buffers are used by one thread at a
// time (see CAudioBuffer), so nothing needs a locked instruction.
//
// All memory is taken in prepare() [host main thread]: buffers too small for
// the prepared maximum block are replaced and the count is brought up to the
// demand. acquire() [audio thread] then only pops a free list: a request is
// served by its own class or, when that is empty, by the nearest larger one
// that has a buffer, so buffers prepared for the longest block serve every
// shorter one. A buffer only ever returns to its own class, so the classes
// that own buffers are known from prepare() on and acquire() asks only
// those.
class CAudioBufferPool {
 public:
  static constexpr std::int32_t kClassBytes = 512;
  static constexpr std::int32_t kClassCount = 128;
  static constexpr std::int32_t kSamplesPerClass =
      kClassBytes / static_cast<std::int32_t>(sizeof(double));
  // The longest block the size classes cover.
  static constexpr std::int32_t kLongestClassed = kClassCount * kSamplesPerClass;
  // The extra class of longer blocks.
  static constexpr std::int32_t kLargeClass = kClassCount;

  static constexpr const char* kMsgOutOfMemory =
      "@qlnstr_CAudioBufferPool_prepare_OutOfMemory Unable to allocate %1 audio buffers of %2 "
      "samples.";

  // The class serving `length` samples (length >= 1).
  static constexpr std::int32_t sizeClass(std::int32_t length) {
    return length > kLongestClassed
               ? kLargeClass
               : (length * static_cast<std::int32_t>(sizeof(double)) - 1) / kClassBytes;
  }
  // Samples a buffer of class k (k < kLargeClass) holds.
  static constexpr std::int32_t classCapacity(std::int32_t sizeClass) {
    return (sizeClass + 1) * kSamplesPerClass;
  }

  CAudioBufferPool() = default;
  ~CAudioBufferPool();
  CAudioBufferPool(const CAudioBufferPool&) = delete;
  CAudioBufferPool& operator=(const CAudioBufferPool&) = delete;

  // Makes `count` buffers of at least `maxLength` samples, counting those
  // still in use, which keep their size. Never while acquire() or a release
  // may run on another thread. [host main thread]
  CErrorPtr prepare(std::int32_t maxLength, std::int32_t count);
  // A buffer of at least `length` (1..prepared maximum) samples holding one
  // reference, or none when every buffer able to serve it is in use. Never
  // allocates or blocks. [audio thread]
  CAudioBufferRef acquire(std::int32_t length) noexcept;

  // Buffers owned, free or not. [host main thread]
  std::int32_t bufferCount() const { return static_cast<std::int32_t>(buffers.size()); }
  // Free buffers (held by no reference); exact while nothing is acquired or
  // released meanwhile. [host main thread]
  std::int32_t freeCount() const;
  // The longest block the pool was prepared for.
  std::int32_t maxLength() const { return preparedLength; }

 private:
  friend class CAudioBufferRef;

  // The last reference to `buffer` ended. [audio thread], or between blocks.
  void recycle(CAudioBuffer& buffer) noexcept;
  CAudioBuffer* popFrom(std::int32_t sizeClass) noexcept;
  void listStockedClasses();
  CAudioBuffer* makeBuffer(std::int32_t sizeClass, std::int32_t samples);
  static void freeBuffer(CAudioBuffer* buffer);
  // Takes every free buffer off the lists.
  std::vector<CAudioBuffer*> drain();

  // The top of each class's free stack; null when empty.
  std::array<CAudioBuffer*, kClassCount + 1> freeLists{};
  // Every buffer owned, free or in use.
  std::vector<CAudioBuffer*> buffers;
  // The regular classes that own buffers, ascending: the first
  // `stockedCount` entries.
  std::array<std::int16_t, kClassCount> stockedClasses{};
  std::int32_t stockedCount = 0;
  std::int32_t largeCapacity = 0;
  std::int32_t preparedLength = 0;
};

}  // namespace qln

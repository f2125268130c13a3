#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/CError.h"
#include "Core/CPoolBuffer.h"

namespace qln {

// What every delay line shares: a ring of past input samples, filled and read
// in internal blocks of at most kBlockLength samples. A derived class cuts a
// call into such blocks and writes each block into the ring before it reads
// any output of that block, so the output may overwrite the input in place.
// The ring therefore holds the longest delay plus one block; its length is a
// power of two so that positions wrap with a mask.
class CDSPModDelayBase {
 public:
  static constexpr std::int32_t kBlockLength = 1024;
  // Longest delay a ring is allocated for (over 87 s at 48 kHz, far beyond any
  // latency to align); it keeps the ring's byte size from overflowing.
  static constexpr std::int32_t kDelayLimit = 1 << 22;

  CDSPModDelayBase() = default;
  virtual ~CDSPModDelayBase() = default;
  CDSPModDelayBase(const CDSPModDelayBase&) = delete;
  CDSPModDelayBase& operator=(const CDSPModDelayBase&) = delete;

  // The longest delay the ring holds in samples; 0 until a ring is allocated.
  // [any thread]
  std::int32_t maxDelay() const noexcept { return longest; }
  // Bytes the ring holds; 0 without one. [any thread]
  std::size_t ringBytes() const noexcept { return ring ? (mask + 1) * sizeof(double) : 0; }

 protected:
  // [host main thread] A zeroed ring for delays up to maxDelay samples
  // (clamped to 0..kDelayLimit). On failure the ring is released and the
  // error returned.
  CErrorPtr allocateRing(std::int32_t maxDelay);
  bool hasRing() const { return ring != nullptr; }
  // [audio thread] Zeroes the history.
  void clearRing() noexcept;

  // [audio thread] Appends count (1..kBlockLength) input samples as the
  // current block.
  void writeBlock(const double* in, std::int32_t count) noexcept;
  // [audio thread] Samples first..first + count - 1 of the current block, each
  // delayed by `delay` (0..maxDelay()) samples.
  void readTap(std::int32_t delay, std::int32_t first, std::int32_t count,
               double* out) const noexcept;
  // [audio thread] Sample `index` of the current block delayed by `delay`.
  double tapSample(std::int32_t delay, std::int32_t index) const noexcept {
    return ring[(blockStart + static_cast<std::size_t>(index) - static_cast<std::size_t>(delay)) &
                mask];
  }

 private:
  void releaseRing();

  CPoolBuffer storage;
  double* ring = nullptr;
  // Ring length minus one.
  std::size_t mask = 0;
  std::size_t writeAt = 0;
  // Ring position of the current block's first sample.
  std::size_t blockStart = 0;
  std::int32_t longest = 0;
};

}  // namespace qln

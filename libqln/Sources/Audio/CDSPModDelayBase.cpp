/*
 * Owns the ring of past samples. allocateRing sizes and zeroes it, writeBlock appends a block and
 * records where it starts, and readTap and tapSample read relative to that start. Every position
 * wraps by masking with the length minus one.
 */
#include "Audio/CDSPModDelayBase.h"

#include <algorithm>
#include <bit>

namespace qln {

CErrorPtr CDSPModDelayBase::allocateRing(std::int32_t maxDelay) {
  // Releasing first means a failing allocation leaves the object with no ring, as QLN_TRY returns
  // early.
  releaseRing();
  const std::int32_t clamped = std::clamp(maxDelay, 0, kDelayLimit);
  // For example, a maxDelay of 3000 plus 1024 is 4024, which rounds up to 4096, giving a mask of
  // 4095.
  const std::size_t length = std::bit_ceil(static_cast<std::size_t>(clamped) + kBlockLength);
  QLN_TRY(storage.allocate(length * sizeof(double)));
  ring = reinterpret_cast<double*>(storage.data());
  std::fill_n(ring, length, 0.0);
  mask = length - 1;
  longest = clamped;
  return nullptr;
}

void CDSPModDelayBase::clearRing() noexcept {
  if (ring) std::fill_n(ring, mask + 1, 0.0);
}

void CDSPModDelayBase::releaseRing() {
  storage = CPoolBuffer();
  ring = nullptr;
  mask = 0;
  writeAt = 0;
  blockStart = 0;
  longest = 0;
}

void CDSPModDelayBase::writeBlock(const double* in, std::int32_t count) noexcept {
  const std::size_t n = static_cast<std::size_t>(count);
  // The copy splits at the ring's end. With writeAt at 4000, n = 200 and length 4096, it copies 96
  // samples and then 104.
  const std::size_t beforeWrap = std::min(n, mask + 1 - writeAt);
  std::copy_n(in, beforeWrap, ring + writeAt);
  std::copy_n(in + beforeWrap, n - beforeWrap, ring);
  blockStart = writeAt;
  writeAt = (writeAt + n) & mask;
}

void CDSPModDelayBase::readTap(std::int32_t delay, std::int32_t first, std::int32_t count,
                               double* out) const noexcept {
  const std::size_t n = static_cast<std::size_t>(count);
  // When the delay exceeds blockStart + first, the unsigned subtraction wraps, and because the
  // length is a power of two the mask still gives the right position.
  const std::size_t from =
      (blockStart + static_cast<std::size_t>(first) - static_cast<std::size_t>(delay)) & mask;
  const std::size_t beforeWrap = std::min(n, mask + 1 - from);
  std::copy_n(ring + from, beforeWrap, out);
  std::copy_n(ring, n - beforeWrap, out + beforeWrap);
}

}  // namespace qln

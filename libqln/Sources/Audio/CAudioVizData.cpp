/*
 * Serialises visualisation records to and from streams. Each record is written as kind, body size,
 * the common head and a kind-specific tail; reading wraps the body in a CAudioVizBodyReader so no
 * read can pass the declared size. Unknown kinds are skipped whole, and extra trailing bytes of a
 * known kind are skipped after its tail, so one stream can carry records this code does not fully
 * understand. Records and their float arrays take memory from CQlnMemAllocator, so the audio
 * thread can build and drop them without the system heap.
 */
#include "Audio/CAudioVizData.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>
#include <utility>

#include "Core/CLittleEndian.h"
#include "Core/COutputStream.h"

namespace qln {

namespace {

constexpr std::int32_t kI32Bytes = 4;
constexpr std::int32_t kF64Bytes = 8;
constexpr std::int32_t kF32Bytes = 4;
// Floats are coded through a buffer on the stack this many at a time.
constexpr std::size_t kFloatChunk = 256;
// The bits of a UTF-8 continuation byte and their value.
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationBits = 0x80;

static_assert(sizeof(float) == kF32Bytes && std::numeric_limits<float>::is_iec559);

}  // namespace

// ---- CAudioVizBodyReader ----

CErrorPtr CAudioVizBodyReader::read(void* buffer, std::size_t n) {
  // The check runs before the inner read, and `left` shrinks only after it succeeds, so a failed
  // read leaves the remaining count unchanged; the error reports the whole body size, not what is
  // left.
  if (n > static_cast<std::uint64_t>(left)) return QLN_ERROR(kMsgBodyOverrun, total);
  QLN_TRY(in.read(buffer, n));
  left -= static_cast<std::int64_t>(n);
  return nullptr;
}

CErrorPtr CAudioVizBodyReader::skip(std::int64_t n) {
  // A count of zero or less is a no-op, so skipRest on a fully read body succeeds without touching
  // the source stream.
  if (n < 1) return nullptr;
  if (n > left) return QLN_ERROR(kMsgBodyOverrun, total);
  QLN_TRY(in.skip(n));
  left -= n;
  return nullptr;
}

// ---- CAudioVizFloats ----

CAudioVizFloats::CAudioVizFloats(CAudioVizFloats&& other) noexcept
    : values(std::exchange(other.values, nullptr)), count(std::exchange(other.count, 0)) {}

CAudioVizFloats& CAudioVizFloats::operator=(CAudioVizFloats&& other) noexcept {
  // Without the self check, releasing `values` first would free the block that is about to be
  // taken back from `other`.
  if (this != &other) {
    CQlnMemAllocator::release(values);
    values = std::exchange(other.values, nullptr);
    count = std::exchange(other.count, 0);
  }
  return *this;
}

bool CAudioVizFloats::resize(std::int32_t n) noexcept {
  // Old contents are always released first, even when the new allocation then fails, so a false
  // result always leaves the array empty.
  CQlnMemAllocator::release(values);
  values = nullptr;
  count = 0;
  // Zero is a valid empty array (true); a negative count reports failure with nothing allocated.
  if (n <= 0) return n == 0;
  void* block = CQlnMemAllocator::allocate(static_cast<std::size_t>(n) * sizeof(float));
  if (!block) return false;
  values = static_cast<float*>(block);
  count = n;
  // The pooled block is not zeroed by the allocator here, so the values are cleared explicitly to
  // keep the documented "all 0" state.
  std::fill_n(values, count, 0.0f);
  return true;
}

std::int32_t CAudioVizFloats::byteSize() const noexcept {
  // The int32 count prefix plus 4 bytes per float; for example, 100 floats give 4 + 400 = 404
  // bytes.
  return kI32Bytes + count * kF32Bytes;
}

CErrorPtr CAudioVizFloats::write(COutputStream& out) const {
  QLN_TRY(out.writeI32(count));
  // A 1024-byte stack buffer is filled and written per chunk; for example, 600 floats go out as
  // chunks of 256, 256 and 88 values.
  std::array<std::uint8_t, kFloatChunk * kF32Bytes> bytes;
  for (std::size_t done = 0; done < static_cast<std::size_t>(count);) {
    const std::size_t n = std::min(kFloatChunk, static_cast<std::size_t>(count) - done);
    for (std::size_t i = 0; i < n; ++i) {
      // The float's bit pattern is stored little-endian, so the byte order on the wire does not
      // depend on the host processor.
      CLittleEndian::storeU32(bytes.data() + i * kF32Bytes,
                              std::bit_cast<std::uint32_t>(values[done + i]));
    }
    QLN_TRY(out.write(bytes.data(), n * kF32Bytes));
    done += n;
  }
  return nullptr;
}

CErrorPtr CAudioVizFloats::read(CAudioVizBodyReader& in) {
  std::int32_t n = 0;
  QLN_TRY(in.readI32(n));
  // The count is checked against the bytes left before anything is allocated, so a corrupt count
  // cannot request a huge block; with 40 bytes left, at most 10 floats are accepted.
  if (n < 0 || static_cast<std::int64_t>(n) * kF32Bytes > in.remaining()) {
    return QLN_ERROR(kMsgInvalidCount, n, static_cast<long long>(in.remaining()));
  }
  // Values go into a temporary that replaces this array only after every chunk is read, so a
  // failed read leaves the current contents intact.
  CAudioVizFloats read;
  if (!read.resize(n)) return QLN_ERROR(kMsgNoMemory, n);
  std::array<std::uint8_t, kFloatChunk * kF32Bytes> bytes;
  for (std::size_t done = 0; done < static_cast<std::size_t>(n);) {
    const std::size_t chunk = std::min(kFloatChunk, static_cast<std::size_t>(n) - done);
    QLN_TRY(in.read(bytes.data(), chunk * kF32Bytes));
    for (std::size_t i = 0; i < chunk; ++i) {
      read.values[done + i] =
          std::bit_cast<float>(CLittleEndian::loadU32(bytes.data() + i * kF32Bytes));
    }
    done += chunk;
  }
  *this = std::move(read);
  return nullptr;
}

// ---- CAudioVizData ----

void* CAudioVizData::operator new(std::size_t size) {
  // The throwing form draws from the pool as well and turns exhaustion into std::bad_alloc; make()
  // uses the nothrow form, which returns null instead.
  if (void* block = CQlnMemAllocator::allocate(size)) return block;
  throw std::bad_alloc();
}

void* CAudioVizData::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return CQlnMemAllocator::allocate(size);
}

void CAudioVizData::operator delete(void* block) noexcept {
  CQlnMemAllocator::release(block);
}

void CAudioVizData::operator delete(void* block, const std::nothrow_t&) noexcept {
  CQlnMemAllocator::release(block);
}

CAudioVizDataPtr CAudioVizData::makeOfKind(std::int32_t kind) noexcept {
  // Only the four kinds with a class are built; every other number, including the unused 2, yields
  // null.
  switch (kind) {
    case kKindMeter:
      return make<CAudioVizDataMeter>();
    case kKindInfo:
      return make<CAudioVizDataInfo>();
    case kKindSpectrum:
      return make<CAudioVizDataSpectrum>();
    case kKindVScope:
      return make<CAudioVizDataVScope>();
    default:
      return nullptr;
  }
}

bool CAudioVizData::isKnownKind(std::int32_t kind) noexcept {
  return kind == kKindMeter || kind == kKindInfo || kind == kKindSpectrum || kind == kKindVScope;
}

CErrorPtr CAudioVizData::write(COutputStream& out) const {
  QLN_TRY(out.writeI32(kind()));
  // The body size precedes the body so a reader can bound or skip the body without knowing its
  // kind.
  QLN_TRY(out.writeI32(bodySize()));
  QLN_TRY(out.writeI32(head.channel));
  QLN_TRY(out.writeI32(head.element));
  QLN_TRY(out.writeI32(head.offset));
  QLN_TRY(out.writeU64(head.sequence));
  QLN_TRY(out.writeI32(head.length));
  QLN_TRY(writeTail(out));
  return nullptr;
}

CErrorPtr CAudioVizData::read(CInputStream& in, CAudioVizDataPtr& record) {
  std::int32_t kind = 0;
  std::int32_t size = 0;
  QLN_TRY(in.readI32(kind));
  QLN_TRY(in.readI32(size));
  // A negative size is rejected before the body reader is built, since the reader's bounds assume
  // a non-negative count.
  if (size < 0) return QLN_ERROR(kMsgInvalidSize, size, kind);
  CAudioVizBodyReader body(in, size);
  // An unknown kind is not an error: its whole body is skipped and `record` is cleared, leaving
  // the stream at the next record.
  if (!isKnownKind(kind)) {
    QLN_TRY(body.skipRest());
    record.reset();
    return nullptr;
  }
  // The record is read into a fresh object and handed over only after readBody succeeds, which is
  // why `record` is kept on failure.
  CAudioVizDataPtr made = makeOfKind(kind);
  if (!made) return QLN_ERROR(kMsgNoMemory, kind);
  QLN_TRY(made->readBody(body));
  record = std::move(made);
  return nullptr;
}

CErrorPtr CAudioVizData::readBody(CAudioVizBodyReader& in) {
  QLN_TRY(in.readI32(head.channel));
  QLN_TRY(in.readI32(head.element));
  QLN_TRY(in.readI32(head.offset));
  QLN_TRY(in.readU64(head.sequence));
  QLN_TRY(in.readI32(head.length));
  QLN_TRY(readTail(in));
  // Bytes after the known tail are passed over so the stream ends exactly at the body's end, ready
  // for the next record.
  QLN_TRY(in.skipRest());
  return nullptr;
}

// ---- CAudioVizDataMeter ----

std::int32_t CAudioVizDataMeter::tailSize() const noexcept {
  // Two 64-bit doubles, peak and RMS: 16 bytes.
  return 2 * kF64Bytes;
}

CErrorPtr CAudioVizDataMeter::writeTail(COutputStream& out) const {
  QLN_TRY(out.writeDouble(peak));
  QLN_TRY(out.writeDouble(rms));
  return nullptr;
}

CErrorPtr CAudioVizDataMeter::readTail(CAudioVizBodyReader& in) {
  QLN_TRY(in.readDouble(peak));
  QLN_TRY(in.readDouble(rms));
  return nullptr;
}

// ---- CAudioVizDataInfo ----

void CAudioVizDataInfo::setText(std::string_view value) noexcept {
  // Text longer than kMaxTextBytes is cut; text that fits is copied whole.
  std::size_t n = std::min(value.size(), kMaxTextBytes);
  // Cutting inside a character would leave a broken sequence at the end.
  if (n < value.size()) {
    // value[n] is the first byte dropped; while it is a UTF-8 continuation byte, the cut moves
    // back. For example, 242 bytes with a three-byte character at 239 to 241 start at n = 240,
    // step back once to 239, and keep 239 bytes.
    while (n > 0 && (static_cast<unsigned char>(value[n]) & kContinuationMask) == kContinuationBits)
      --n;
  }
  std::copy_n(value.data(), n, textBytes.data());
  textLength = n;
}

std::int32_t CAudioVizDataInfo::tailSize() const noexcept {
  // The text counts as an int32 length plus its bytes, followed by the int32 code; this must match
  // what writeString and writeI32 emit, or bodySize will disagree with the written body.
  return kI32Bytes + static_cast<std::int32_t>(textLength) + kI32Bytes;
}

CErrorPtr CAudioVizDataInfo::writeTail(COutputStream& out) const {
  QLN_TRY(out.writeString(text()));
  QLN_TRY(out.writeI32(code));
  return nullptr;
}

CErrorPtr CAudioVizDataInfo::readTail(CAudioVizBodyReader& in) {
  // The incoming string is read whole and then passed through setText, so text longer than
  // kMaxTextBytes from the stream is cut at a character boundary.
  std::string read;
  QLN_TRY(in.readString(read));
  QLN_TRY(in.readI32(code));
  setText(read);
  return nullptr;
}

// ---- CAudioVizDataSpectrum ----

std::int32_t CAudioVizDataSpectrum::tailSize() const noexcept {
  // Bins (count plus floats), binHz, firstBin and transformSize, floorDb and averages, in the same
  // order writeTail uses.
  return bins.byteSize() + kF64Bytes + 2 * kI32Bytes + kF64Bytes + kI32Bytes;
}

CErrorPtr CAudioVizDataSpectrum::writeTail(COutputStream& out) const {
  QLN_TRY(bins.write(out));
  QLN_TRY(out.writeDouble(binHz));
  QLN_TRY(out.writeI32(firstBin));
  QLN_TRY(out.writeI32(transformSize));
  QLN_TRY(out.writeDouble(floorDb));
  QLN_TRY(out.writeI32(averages));
  return nullptr;
}

CErrorPtr CAudioVizDataSpectrum::readTail(CAudioVizBodyReader& in) {
  QLN_TRY(bins.read(in));
  QLN_TRY(in.readDouble(binHz));
  QLN_TRY(in.readI32(firstBin));
  QLN_TRY(in.readI32(transformSize));
  QLN_TRY(in.readDouble(floorDb));
  QLN_TRY(in.readI32(averages));
  return nullptr;
}

// ---- CAudioVizDataVScope ----

void CAudioVizDataVScope::setChannelCount(std::int32_t count) noexcept {
  // Traces of channels at or above the new count are released, so tailSize and writeTail, which
  // walk only the first `channels`, never meet stale data.
  channels = std::clamp(count, 0, kMaxChannels);
  for (std::int32_t channel = channels; channel < kMaxChannels; ++channel) {
    channelTrace(channel).resize(0);
  }
}

std::int32_t CAudioVizDataVScope::tailSize() const noexcept {
  // The summed trace, the int32 channel count, then each active channel's trace.
  std::int32_t size = trace.byteSize() + kI32Bytes;
  for (std::int32_t channel = 0; channel < channels; ++channel) {
    size += channelTrace(channel).byteSize();
  }
  return size;
}

CErrorPtr CAudioVizDataVScope::writeTail(COutputStream& out) const {
  QLN_TRY(trace.write(out));
  QLN_TRY(out.writeI32(channels));
  for (std::int32_t channel = 0; channel < channels; ++channel) {
    QLN_TRY(channelTrace(channel).write(out));
  }
  return nullptr;
}

CErrorPtr CAudioVizDataVScope::readTail(CAudioVizBodyReader& in) {
  QLN_TRY(trace.read(in));
  std::int32_t count = 0;
  QLN_TRY(in.readI32(count));
  // The count is validated before setChannelCount, which would otherwise clamp an out-of-range
  // count silently and leave the remaining bytes misread.
  if (count < 0 || count > kMaxChannels) return QLN_ERROR(kMsgInvalidChannels, count);
  setChannelCount(count);
  for (std::int32_t channel = 0; channel < channels; ++channel) {
    QLN_TRY(channelTrace(channel).read(in));
  }
  return nullptr;
}

}  // namespace qln

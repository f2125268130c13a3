#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CQlnMemAllocator.h"

namespace qln {

class COutputStream;
class CAudioVizData;

using CAudioVizDataPtr = std::unique_ptr<CAudioVizData>;

// The next `size` bytes of another stream, as one record body: reading past
// them fails, so a malformed body cannot swallow the records after it.
class CAudioVizBodyReader : public CInputStream {
 public:
  static constexpr const char* kMsgBodyOverrun =
      "@qlnstr_CAudioVizBodyReader_read_BodyOverrun Record body of %1 bytes read past its end.";

  CAudioVizBodyReader(CInputStream& source, std::int64_t size) : in(source), left(size) {}

  CErrorPtr read(void* buffer, std::size_t n) override;
  CErrorPtr skip(std::int64_t n) override;
  std::int64_t remaining() const { return left; }
  // Passes over whatever the body still holds (fields of a later version).
  CErrorPtr skipRest() { return skip(left); }

 private:
  CInputStream& in;
  std::int64_t left;
  std::int64_t total = left;
};

// A float array in a pooled block: the bins and traces of records. Owned,
// move-only.
class CAudioVizFloats {
 public:
  // The most floats a pooled block holds; producers on the audio thread stay
  // within it, since larger arrays come from the system heap.
  static constexpr std::int32_t kMaxPooled =
      static_cast<std::int32_t>(CQlnMemAllocator::kLargestPooled / sizeof(float));

  static constexpr const char* kMsgInvalidCount =
      "@qlnstr_CAudioVizFloats_read_InvalidCount Invalid value count %1 (%2 bytes left).";
  static constexpr const char* kMsgNoMemory =
      "@qlnstr_CAudioVizFloats_read_NoMemory No memory for %1 values.";

  CAudioVizFloats() = default;
  ~CAudioVizFloats() { CQlnMemAllocator::release(values); }
  CAudioVizFloats(CAudioVizFloats&& other) noexcept;
  CAudioVizFloats& operator=(CAudioVizFloats&& other) noexcept;
  CAudioVizFloats(const CAudioVizFloats&) = delete;
  CAudioVizFloats& operator=(const CAudioVizFloats&) = delete;

  // n values, all 0; false (and empty) when no memory is left or n < 0.
  // [any thread]; no system heap for n <= kMaxPooled once the pool is warm.
  bool resize(std::int32_t n) noexcept;
  std::span<float> span() noexcept { return {values, static_cast<std::size_t>(count)}; }
  std::span<const float> span() const noexcept { return {values, static_cast<std::size_t>(count)}; }
  std::int32_t size() const noexcept { return count; }

  // int32 count, then the values as 32-bit floats.
  CErrorPtr write(COutputStream& out) const;
  CErrorPtr read(CAudioVizBodyReader& in);
  std::int32_t byteSize() const noexcept;

 private:
  float* values = nullptr;
  std::int32_t count = 0;
};

// A visualisation record: what one producer measured over a span of one
// block. Serialised as int32 kind, int32 body size and the body, whose head is
// the same for every kind. Records live in the pooled allocator, so the audio
// thread can create and release them without the system heap.
class CAudioVizData {
 public:
  enum CKind : std::int32_t {
    kKindMeter = 0,
    kKindInfo = 1,
    kKindSpectrum = 3,
    kKindVScope = 4,
  };

  // The common body head.
  struct CHead {
    // Channel within the instance's channels, -1 for all of them.
    std::int32_t channel = 0;
    // Stack element (copy of the effect sub-graph) that produced the record.
    std::int32_t element = 0;
    // Sample offset in the block where the measured span starts.
    std::int32_t offset = 0;
    // The collector's block count when the record was made; orders records
    // of different blocks.
    std::uint64_t sequence = 0;
    // Samples in the measured span.
    std::int32_t length = 0;
  };
  // Four int32 fields (channel, element, offset, length) and the 64-bit sequence.
  static constexpr std::int32_t kHeadBytes =
      static_cast<std::int32_t>(4 * sizeof(std::int32_t) + sizeof(std::uint64_t));

  static constexpr const char* kMsgInvalidSize =
      "@qlnstr_CAudioVizData_read_InvalidSize Invalid size %1 of a record of kind %2.";
  static constexpr const char* kMsgNoMemory =
      "@qlnstr_CAudioVizData_read_NoMemory No memory for a record of kind %1.";

  CAudioVizData() = default;
  virtual ~CAudioVizData() = default;
  CAudioVizData(const CAudioVizData&) = delete;
  CAudioVizData& operator=(const CAudioVizData&) = delete;

  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, const std::nothrow_t&) noexcept;

  // A record of class T, or null when the pool is exhausted. [any thread]
  template <class T>
  static std::unique_ptr<T> make() noexcept {
    return std::unique_ptr<T>(new (std::nothrow) T());
  }
  // The record for `kind`, null for an unknown kind or an exhausted pool.
  static CAudioVizDataPtr makeOfKind(std::int32_t kind) noexcept;
  static bool isKnownKind(std::int32_t kind) noexcept;

  virtual CKind kind() const noexcept = 0;
  // Bytes of the body: the head and the kind's tail.
  std::int32_t bodySize() const noexcept { return kHeadBytes + tailSize(); }

  CErrorPtr write(COutputStream& out) const;
  // Reads the next record into `record`: a new object of its kind, or null
  // when the kind is unknown (its body is skipped). `record` is kept when
  // reading fails.
  static CErrorPtr read(CInputStream& in, CAudioVizDataPtr& record);

  CHead head;
  // Link of the collector's queues; not serialised.
  CAudioVizData* next = nullptr;

 protected:
  virtual std::int32_t tailSize() const noexcept = 0;
  virtual CErrorPtr writeTail(COutputStream& out) const = 0;
  virtual CErrorPtr readTail(CAudioVizBodyReader& in) = 0;

 private:
  CErrorPtr readBody(CAudioVizBodyReader& in);
};

// Level meter: the peak and RMS levels (linear, 1 = full scale) of the span.
class CAudioVizDataMeter : public CAudioVizData {
 public:
  CKind kind() const noexcept override { return kKindMeter; }

  double peak = 0.0;
  double rms = 0.0;

 protected:
  std::int32_t tailSize() const noexcept override;
  CErrorPtr writeTail(COutputStream& out) const override;
  CErrorPtr readTail(CAudioVizBodyReader& in) override;
};

// A line of information text with a producer-defined code telling what it
// reports. The text is held inline (at most kMaxTextBytes of UTF-8, longer
// texts are cut at a character boundary) so that making one never allocates.
class CAudioVizDataInfo : public CAudioVizData {
 public:
  static constexpr std::size_t kMaxTextBytes = 240;

  CKind kind() const noexcept override { return kKindInfo; }

  void setText(std::string_view value) noexcept;
  std::string_view text() const noexcept { return {textBytes.data(), textLength}; }

  std::int32_t code = 0;

 protected:
  std::int32_t tailSize() const noexcept override;
  CErrorPtr writeTail(COutputStream& out) const override;
  CErrorPtr readTail(CAudioVizBodyReader& in) override;

 private:
  std::array<char, kMaxTextBytes> textBytes{};
  std::size_t textLength = 0;
};

// Magnitude spectrum of the span: bins in dB from bin firstBin of a
// transform of transformSize points, binHz apart.
class CAudioVizDataSpectrum : public CAudioVizData {
 public:
  CKind kind() const noexcept override { return kKindSpectrum; }

  CAudioVizFloats bins;
  double binHz = 0.0;
  std::int32_t firstBin = 0;
  std::int32_t transformSize = 0;
  // Level (dB) at or below which a bin shows silence.
  double floorDb = 0.0;
  // Transforms averaged into the bins.
  std::int32_t averages = 1;

 protected:
  std::int32_t tailSize() const noexcept override;
  CErrorPtr writeTail(COutputStream& out) const override;
  CErrorPtr readTail(CAudioVizBodyReader& in) override;
};

// Oscilloscope trace of the span: `trace` is the sum of the channels, then
// one trace per channel (up to kMaxChannels), each decimated to its own count.
class CAudioVizDataVScope : public CAudioVizData {
 public:
  static constexpr std::int32_t kMaxChannels = 8;

  static constexpr const char* kMsgInvalidChannels =
      "@qlnstr_CAudioVizDataVScope_readTail_InvalidChannels Invalid channel count %1.";

  CKind kind() const noexcept override { return kKindVScope; }

  // Between 0 and kMaxChannels; the traces beyond it are dropped.
  void setChannelCount(std::int32_t count) noexcept;
  std::int32_t channelCount() const noexcept { return channels; }
  // 0 <= channel < kMaxChannels.
  CAudioVizFloats& channelTrace(std::int32_t channel) noexcept {
    return channelTraces[static_cast<std::size_t>(channel)];
  }
  const CAudioVizFloats& channelTrace(std::int32_t channel) const noexcept {
    return channelTraces[static_cast<std::size_t>(channel)];
  }

  CAudioVizFloats trace;

 protected:
  std::int32_t tailSize() const noexcept override;
  CErrorPtr writeTail(COutputStream& out) const override;
  CErrorPtr readTail(CAudioVizBodyReader& in) override;

 private:
  std::array<CAudioVizFloats, kMaxChannels> channelTraces;
  std::int32_t channels = 0;
};

}  // namespace qln

#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/CInputStream.h"
#include "Core/CPosStream.h"

namespace qln {

// An input and position stream over bytes it does not own, such as embedded
// resources. Reads are served in place: getDirectMemory() hands out the bytes
// at the current position. A read or skip past the end fails without moving.
class CMemoryReaderStatic : public CInputStream, public CPosStream {
 public:
  static constexpr const char* kMsgReadBeyondEnd =
      "@qlnstr_CMemoryReaderStatic_read_ReadBeyondEnd Unable to read from memory (required %1 "
      "bytes, available %2 bytes).";
  static constexpr const char* kMsgSkipBeyondEnd =
      "@qlnstr_CMemoryReaderStatic_skip_SkipBeyondEnd Unable to skip %1 bytes in memory "
      "(available %2 bytes).";

  CMemoryReaderStatic() = default;
  // The n bytes at `data` must outlive the reader's use.
  CMemoryReaderStatic(const void* data, std::size_t n) { open(data, n); }

  // Starts over on the n bytes at `data`, which must outlive the reader's use.
  void open(const void* data, std::size_t n);

  const std::uint8_t* getDirectMemory(std::size_t& available) override;
  CErrorPtr skip(std::int64_t n) override;
  CErrorPtr read(void* buffer, std::size_t n) override;
  CErrorPtr readStreamed(void* buffer, std::size_t n, std::size_t& bytesRead) override;
  CErrorPtr getSize(std::uint64_t& result) override;

 private:
  std::size_t remaining() const;

  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
};

}  // namespace qln

#pragma once

#include <cstdint>

#include "Core/CError.h"

namespace qln {

// A stream that knows its position and size in bytes. The default position
// operations keep the position in this object, which is all that memory-backed
// streams need; file streams ask the operating system instead.
// One thread at a time.
class CPosStream {
 public:
  static constexpr const char* kMsgPositionGreater2GB =
      "@qlnstr_CPosStream_getPositionInt_Greater2GB The size of the stream is above allowed 2 GB.";
  static constexpr const char* kMsgSizeGreater2GB =
      "@qlnstr_CPosStream_getSizeInt_Greater2GB The size of the stream is above allowed 2 GB.";

  virtual ~CPosStream() = default;

  virtual CErrorPtr getPosition(std::uint64_t& result);
  // A position past the end is accepted; reading there fails.
  virtual CErrorPtr setPosition(std::uint64_t newPosition);
  virtual CErrorPtr getSize(std::uint64_t& result) = 0;

  // The position as a signed 32-bit value; 2^31 and above fail.
  CErrorPtr getPositionInt(std::int32_t& result);
  // The size as a signed 32-bit value; 2^31 and above fail.
  CErrorPtr getSizeInt(std::int32_t& result);

 protected:
  std::uint64_t position = 0;
};

}  // namespace qln

#pragma once

#include <zlib.h>

#include <cstddef>

#include "Core/CError.h"
#include "Core/CPoolBuffer.h"

namespace qln {

// What the inflating and deflating streams share: zlib's stream state, with
// its memory drawn from the pooled allocator, and the buffer between zlib and
// the other stream. Not copyable: zlib's state points into itself.
class CZipStream {
 public:
  static constexpr std::size_t kBufferSize = 32768;
  // The version the stored data was written with. zlib accepts any version
  // string whose first character matches its own, which every 1.x release
  // does, so the linked library's version need not be named.
  static constexpr const char* kZlibVersion = "1.2.11";

  CZipStream(const CZipStream&) = delete;
  CZipStream& operator=(const CZipStream&) = delete;

  bool isOpen() const { return active; }

 protected:
  CZipStream();
  ~CZipStream() = default;

  // Resets zlib's state for a new stream and makes sure the buffer exists.
  CErrorPtr prepare();
  // zlib's text for its last error, or for `code` when it gave none.
  const char* zlibMessage(int code) const;

  z_stream zstream{};
  CPoolBuffer ioBuffer;
  bool active = false;
};

}  // namespace qln

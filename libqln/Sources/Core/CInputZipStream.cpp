/*
 * Inflates a zlib stream drawn from a source stream. Compressed bytes are pulled in batches into
 * the I/O buffer through the source's readStreamed(), and decompressed output is handed out
 * through exact-size reads. The call order is open(), then read() any number of times, then
 * close(); the destructor closes a stream still open. The `active` flag is true only between a
 * successful inflate initialisation and close(), and it guards the matching inflateEnd.
 */
#include "Core/CInputZipStream.h"

#include <algorithm>
#include <limits>

namespace qln {

CInputZipStream::~CInputZipStream() {
  close().report();
}

CErrorPtr CInputZipStream::open(CInputStream* from) {
  QLN_TRY(close());
  QLN_TRY(prepare());
  // This is the expanded form of inflateInit, passing the zlib version and the structure size that
  // zlib checks.
  const int code = inflateInit_(&zstream, kZlibVersion, static_cast<int>(sizeof(z_stream)));
  if (code != Z_OK) return QLN_ERROR(kMsgInflateInit, code, zlibMessage(code));
  // Set only after initialisation succeeds, so a failed open never leads close() to end a stream
  // that was never initialised.
  active = true;
  source = from;
  return nullptr;
}

CErrorPtr CInputZipStream::read(void* buffer, std::size_t n) {
  if (!source) return QLN_ERROR(kMsgNoStream);
  auto* out = static_cast<Bytef*>(buffer);
  while (n > 0) {
    // zlib counts output in uInt, so larger requests are split into chunks of at most its maximum.
    const auto step = static_cast<uInt>(std::min<std::size_t>(n, std::numeric_limits<uInt>::max()));
    zstream.next_out = out;
    zstream.avail_out = step;
    while (zstream.avail_out > 0) {
      if (zstream.avail_in == 0) QLN_TRY(refill());
      const int code = inflate(&zstream, Z_NO_FLUSH);
      // The zlib stream ended while the caller still wanted bytes.
      if (code == Z_STREAM_END && zstream.avail_out > 0) return QLN_ERROR(kMsgEndOfData);
      // Z_BUF_ERROR only says that no progress was possible; the refill above
      // resolves it or ends the data.
      if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
        return QLN_ERROR(kMsgInflate, code, zlibMessage(code));
      }
    }
    out += step;
    n -= step;
  }
  return nullptr;
}

CErrorPtr CInputZipStream::close() {
  if (!active) return nullptr;
  // Cleared before inflateEnd, so a second close does nothing even if this one fails.
  active = false;
  source = nullptr;
  const int code = inflateEnd(&zstream);
  if (code != Z_OK) return QLN_ERROR(kMsgInflateEnd, code, zlibMessage(code));
  return nullptr;
}

CErrorPtr CInputZipStream::refill() {
  std::size_t got = 0;
  QLN_TRY(source->readStreamed(ioBuffer.data(), kBufferSize, got));
  // A source with no more data ends the read here; otherwise a stalled inflate would keep
  // returning Z_BUF_ERROR forever.
  if (got == 0) return QLN_ERROR(kMsgEndOfData);
  zstream.next_in = ioBuffer.data();
  zstream.avail_in = static_cast<uInt>(got);
  return nullptr;
}

}  // namespace qln

/*
 * Compresses bytes written to it with zlib's deflate and passes the output on to a target stream.
 * open() initialises zlib's state, each write() feeds input through repeated buffer-sized deflate
 * passes, and close() runs Z_FINISH until the trailer is out, then frees the state. The `active`
 * flag marks live zlib state, so a repeated close() does nothing; the destructor also closes.
 */
#include "Core/COutputZipStream.h"

#include <algorithm>
#include <limits>

namespace qln {

COutputZipStream::~COutputZipStream() {
  close().report();
}

CErrorPtr COutputZipStream::open(COutputStream* to, int level) {
  // Closing first writes the previous stream's trailer and frees its zlib state before zstream is
  // initialised again.
  QLN_TRY(close());
  QLN_TRY(prepare());
  // zlib checks the version string and struct size against the library it is linked with.
  const int code = deflateInit_(&zstream, level, kZlibVersion, static_cast<int>(sizeof(z_stream)));
  if (code != Z_OK) return QLN_ERROR(kMsgDeflateInit, code, zlibMessage(code));
  active = true;
  target = to;
  return nullptr;
}

CErrorPtr COutputZipStream::write(const void* buffer, std::size_t n) {
  if (!target) return QLN_ERROR(kMsgNoStream);
  // zlib never writes through next_in; it is not const only for old callers.
  auto* in = const_cast<Bytef*>(static_cast<const Bytef*>(buffer));
  while (n > 0) {
    // avail_in is a uInt, so larger inputs are fed in slices of at most its maximum.
    const auto step = static_cast<uInt>(std::min<std::size_t>(n, std::numeric_limits<uInt>::max()));
    zstream.next_in = in;
    zstream.avail_in = step;
    // Each step empties the output buffer into the target, so the loop runs until zlib has taken
    // the whole slice.
    while (zstream.avail_in > 0) {
      int code = Z_OK;
      QLN_TRY(deflateStep(Z_NO_FLUSH, kMsgDeflate, code));
    }
    in += step;
    n -= step;
  }
  return nullptr;
}

CErrorPtr COutputZipStream::close() {
  if (!active) return nullptr;
  // With no target there is nowhere to write the trailer, so only zlib's state is released.
  CErrorPtr finished = target ? finish() : nullptr;
  active = false;
  target = nullptr;
  // zlib's state is released even when finishing failed.
  const int code = deflateEnd(&zstream);
  // A finishing error takes precedence over a deflateEnd error.
  if (finished) return QLN_PASS(finished);
  if (code != Z_OK) return QLN_ERROR(kMsgDeflateEnd, code, zlibMessage(code));
  return nullptr;
}

CErrorPtr COutputZipStream::deflateStep(int flush, const char* failureMessage, int& code) {
  zstream.next_out = ioBuffer.data();
  zstream.avail_out = static_cast<uInt>(kBufferSize);
  code = deflate(&zstream, flush);
  // Z_BUF_ERROR only says that this call could make no progress.
  if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
    return QLN_ERROR(failureMessage, code, zlibMessage(code));
  }
  // Only the bytes zlib produced are passed on (kBufferSize - avail_out), which may be zero.
  QLN_TRY(target->write(ioBuffer.data(), kBufferSize - zstream.avail_out));
  return nullptr;
}

CErrorPtr COutputZipStream::finish() {
  int code = Z_OK;
  while (code != Z_STREAM_END) QLN_TRY(deflateStep(Z_FINISH, kMsgCloseDeflate, code));
  return nullptr;
}

}  // namespace qln

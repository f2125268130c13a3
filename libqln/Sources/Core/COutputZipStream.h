#pragma once

#include "Core/COutputStream.h"
#include "Core/CZipStream.h"

namespace qln {

// Deflates into another output stream as a zlib stream (with header and
// trailer); the trailer is written by close().
class COutputZipStream : public COutputStream, public CZipStream {
 public:
  static constexpr const char* kMsgDeflate =
      "@qlnstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).";
  static constexpr const char* kMsgNoStream =
      "@qlnstr_COutputZipStream_write_NoStream Output stream not specified.";
  static constexpr const char* kMsgDeflateInit =
      "@qlnstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).";
  static constexpr const char* kMsgDeflateEnd =
      "@qlnstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).";
  static constexpr const char* kMsgCloseDeflate =
      "@qlnstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).";

  COutputZipStream() = default;
  // Closes the stream, which finishes it; a failure goes to the debug log.
  ~COutputZipStream() override;

  // `to` is not owned and must outlive the stream's use; null makes every
  // write fail. `level` is zlib's: 0..9, or Z_DEFAULT_COMPRESSION. An open
  // stream is closed first.
  CErrorPtr open(COutputStream* to, int level);
  CErrorPtr write(const void* buffer, std::size_t n) override;
  // Writes what zlib still holds and the trailer, then releases zlib's state.
  // Closing a stream that is not open does nothing.
  CErrorPtr close();

 private:
  // One deflate call into the buffer, whose output goes on to the target.
  CErrorPtr deflateStep(int flush, const char* failureMessage, int& code);
  CErrorPtr finish();

  COutputStream* target = nullptr;
};

}  // namespace qln

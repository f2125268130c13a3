#pragma once

#include "Core/CInputStream.h"
#include "Core/CZipStream.h"

namespace qln {

// Inflates a zlib stream (with header and trailer) read from another input
// stream. It reads its source ahead by up to kBufferSize bytes, so the
// source's position after the zlib stream is not defined.
class CInputZipStream : public CInputStream, public CZipStream {
 public:
  static constexpr const char* kMsgEndOfData =
      "@qlnstr_CInputZipStream_read_EOF Premature end of file.";
  static constexpr const char* kMsgInflate =
      "@qlnstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).";
  static constexpr const char* kMsgNoStream =
      "@qlnstr_CInputZipStream_read_NoStream Input stream not specified.";
  static constexpr const char* kMsgInflateInit =
      "@qlnstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).";
  static constexpr const char* kMsgInflateEnd =
      "@qlnstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).";

  CInputZipStream() = default;
  // Closes the stream; a failure goes to the debug log.
  ~CInputZipStream() override;

  // `from` is not owned and must outlive the stream's use; null makes every
  // read fail. An open stream is closed first.
  CErrorPtr open(CInputStream* from);
  // Inflates exactly n bytes; the zlib stream or its source ending first fails
  // with kMsgEndOfData.
  CErrorPtr read(void* buffer, std::size_t n) override;
  // Closing a stream that is not open does nothing.
  CErrorPtr close();

 private:
  CErrorPtr refill();

  CInputStream* source = nullptr;
};

}  // namespace qln

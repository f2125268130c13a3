#pragma once

#include <string_view>

#include "Core/CFileBase.h"
#include "Core/CInputStream.h"

namespace qln {

// An input and position stream over a file opened for reading.
class CFileReader : public CFileBase, public CInputStream {
 public:
  // The name that denotes the process's standard input.
  static constexpr std::string_view kStdInName = "stdin";

  static constexpr const char* kMsgSkipError =
      "@qlnstr_CFileReader_skip_PosError Unable to increment file's '%1' position by %2 (error "
      "%3).";
  static constexpr const char* kMsgReadBeyondEnd =
      "@qlnstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' (required %2 bytes, "
      "read %3 bytes).";
  static constexpr const char* kMsgReadError =
      "@qlnstr_CFileReader_read_ReadError Unable to read from file '%1' (error %2).";
  static constexpr const char* kMsgReadStreamedError =
      "@qlnstr_CFileReader_readStreamed_ReadError Unable to read from file '%1' (error %2).";
  static constexpr const char* kMsgOpenError =
      "@qlnstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2).";
  static constexpr const char* kMsgNotRegular =
      "@qlnstr_CFileReader_openRegular_NotRegular '%1' is not a regular file.";
  static constexpr const char* kMsgTooLarge =
      "@qlnstr_CFileReader_openRegular_TooLarge File '%1' is too large (%2 bytes, at most %3).";

  // An open file is closed first.
  CErrorPtr open(std::string_view fileName);
  // Opens a regular file of at most `maxBytes` bytes; a FIFO, device or
  // folder is refused at once instead of blocking or being read endlessly.
  // For data a user's folder may hold. An open file is closed first.
  CErrorPtr openRegular(std::string_view fileName, std::uint64_t maxBytes);
  // Seeks, except on the standard input, which cannot.
  CErrorPtr skip(std::int64_t n) override;
  CErrorPtr read(void* buffer, std::size_t n) override;
  CErrorPtr readStreamed(void* buffer, std::size_t n, std::size_t& bytesRead) override;
};

}  // namespace qln

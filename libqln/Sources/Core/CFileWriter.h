#pragma once

#include <string_view>

#include "Core/CFileBase.h"
#include "Core/COutputStream.h"

namespace qln {

// An output and position stream over a file opened for writing.
class CFileWriter : public CFileBase, public COutputStream {
 public:
  enum class Mode {
    kAppend,   // keeps the file's bytes and writes after them
    kRewrite,  // starts the file empty
  };

  // The names that denote the process's standard output and error streams,
  // which are used as they are whatever the mode.
  static constexpr std::string_view kStdOutName = "stdout";
  static constexpr std::string_view kStdErrName = "stderr";
  // How the open error names each mode.
  static constexpr const char* kAppendingText = "appending";
  static constexpr const char* kRewritingText = "rewriting";

  static constexpr const char* kMsgWriteErrorCount =
      "@qlnstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 bytes, "
      "written %3 bytes).";
  static constexpr const char* kMsgWriteError =
      "@qlnstr_CFileWriter_write_WriteError Unable to write to file '%1' (error %2).";
  static constexpr const char* kMsgOpenError =
      "@qlnstr_CFileWriter_open_OpenError Unable to open file '%1' for %2 (error %3).";

  // Creates the file when it does not exist. An open file is closed first.
  CErrorPtr open(std::string_view fileName, Mode mode);
  CErrorPtr write(const void* buffer, std::size_t n) override;
};

}  // namespace qln

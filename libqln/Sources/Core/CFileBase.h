#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "Core/CPosStream.h"

namespace qln {

// A file handle with the name it was opened by, and the position operations
// on it. Readers and writers add the direction. Error messages quote the name
// and the platform's error code. One thread at a time.
class CFileBase : public CPosStream {
 public:
  static constexpr const char* kMsgGetPositionError =
      "@qlnstr_CFileBase_getPosition_PosError Unable to get file's '%1' position (error %2).";
  static constexpr const char* kMsgSizeError =
      "@qlnstr_CFileBase_getSize_FileSizeError Unable to get file's '%1' size (error %2).";
  static constexpr const char* kMsgSetPositionError =
      "@qlnstr_CFileBase_setPosition_PosError Unable to set file's '%1' position to %2 (error %3).";
  static constexpr const char* kMsgCloseError =
      "@qlnstr_CFileBase_close_CloseError Unable to close file '%1' (error %2).";

  CFileBase() = default;
  // Closes the file; a failure goes to the debug log.
  ~CFileBase() override;
  CFileBase(const CFileBase&) = delete;
  CFileBase& operator=(const CFileBase&) = delete;

  CErrorPtr getPosition(std::uint64_t& result) override;
  CErrorPtr setPosition(std::uint64_t newPosition) override;
  CErrorPtr getSize(std::uint64_t& result) override;

  // The process's standard streams are flushed, not closed. Closing a file
  // that is not open does nothing; after a failure the file is closed anyway.
  CErrorPtr close();

  bool isOpen() const { return file != nullptr; }
  // The name the file was last opened by.
  const std::string& getName() const { return name; }

 protected:
  // Opens `fileName` with the C mode, or takes `standardStream` when it is not
  // null. Returns 0 or the platform's error code.
  int openHandle(std::string_view fileName, const char* mode, std::FILE* standardStream);

  std::FILE* file = nullptr;
  std::string name;
  bool ownsFile = false;
};

}  // namespace qln

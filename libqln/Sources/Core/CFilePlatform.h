#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qln {

// The file operations whose spelling differs between Windows and POSIX:
// opening by UTF-8 name, 64-bit seek and tell, binary mode for the standard
// streams. Functions that can fail return 0 or the platform's error code.
class CFilePlatform {
 public:
  // The error reported for an operation on a file that is not open.
  static constexpr int kNotOpen = EBADF;

  // The error reported when a name that must be a regular file is not one.
  static constexpr int kNotRegular = EINVAL;

  // `mode` is a C mode string ("rb", "ab", "wb").
  static int open(const std::string& name, const char* mode, std::FILE*& file);
  // Opens an existing regular file for reading and gives its size. Special
  // files (FIFOs, devices, folders) are refused with kNotRegular without
  // blocking: opening a FIFO for reading would wait for a writer.
  static int openRegular(const std::string& name, std::FILE*& file, std::int64_t& size);
  // `origin` is SEEK_SET, SEEK_CUR or SEEK_END.
  static int seek(std::FILE* file, std::int64_t offset, int origin);
  static int tell(std::FILE* file, std::int64_t& result);
  // Standard streams start in text mode on Windows, which would alter bytes.
  static void setBinaryMode(std::FILE* file);
  // The error code of the last failed C library call on this thread.
  static int lastError() { return errno; }
};

}  // namespace qln

/*
 * Reading on top of CFileBase. open and openRegular close any current file first, and a failure
 * there is returned before anything opens. read demands every byte asked for, while readStreamed
 * accepts a short read at the end of the file.
 */
#include "Core/CFileReader.h"

#include "Core/CFilePlatform.h"

namespace qln {

CErrorPtr CFileReader::open(std::string_view fileName) {
  QLN_TRY(close());
  // The name "stdin" selects the process's standard input, never a file of that name.
  std::FILE* standardStream = fileName == kStdInName ? stdin : nullptr;
  if (const int code = openHandle(fileName, "rb", standardStream)) {
    return QLN_ERROR(kMsgOpenError, fileName, code);
  }
  return nullptr;
}

CErrorPtr CFileReader::openRegular(std::string_view fileName, std::uint64_t maxBytes) {
  QLN_TRY(close());
  std::FILE* opened = nullptr;
  std::int64_t size = 0;
  const int code = CFilePlatform::openRegular(std::string(fileName), opened, size);
  if (code == CFilePlatform::kNotRegular) return QLN_ERROR(kMsgNotRegular, fileName);
  if (code != 0) return QLN_ERROR(kMsgOpenError, fileName, code);
  file = opened;
  name = fileName;
  ownsFile = true;
  // Checked after opening so the error can give the real size. A 2000-byte file with a limit of
  // 1000 is closed and reports 2000 and 1000; any close failure only goes to the log.
  if (static_cast<std::uint64_t>(size) > maxBytes) {
    close().report();
    return QLN_ERROR(kMsgTooLarge, fileName, static_cast<std::uint64_t>(size), maxBytes);
  }
  return nullptr;
}

CErrorPtr CFileReader::skip(std::int64_t n) {
  // Zero or a negative count does nothing.
  if (n < 1) return nullptr;
  // The only unowned stream here is standard input, which cannot seek, so the base skip is used.
  if (file && !ownsFile) return CInputStream::skip(n);
  const int code = file ? CFilePlatform::seek(file, n, SEEK_CUR) : CFilePlatform::kNotOpen;
  if (code != 0) return QLN_ERROR(kMsgSkipError, name, n, code);
  return nullptr;
}

CErrorPtr CFileReader::read(void* buffer, std::size_t n) {
  if (!file) return QLN_ERROR(kMsgReadError, name, CFilePlatform::kNotOpen);
  const std::size_t got = std::fread(buffer, 1, n, file);
  if (got == n) return nullptr;
  // ferror separates a device error from the end of the file. Asking 8 with 3 left gives "required
  // 8 bytes, read 3 bytes".
  if (std::ferror(file)) return QLN_ERROR(kMsgReadError, name, CFilePlatform::lastError());
  return QLN_ERROR(kMsgReadBeyondEnd, name, n, got);
}

CErrorPtr CFileReader::readStreamed(void* buffer, std::size_t n, std::size_t& bytesRead) {
  if (!file) return QLN_ERROR(kMsgReadStreamedError, name, CFilePlatform::kNotOpen);
  const std::size_t got = std::fread(buffer, 1, n, file);
  if (got < n && std::ferror(file)) {
    return QLN_ERROR(kMsgReadStreamedError, name, CFilePlatform::lastError());
  }
  // Fewer bytes than asked, including 0, mean the end was reached. On error bytesRead is left
  // unchanged.
  bytesRead = got;
  return nullptr;
}

}  // namespace qln

/*
 * Opens files for writing, either truncating or appending. The names "stdout" and "stderr" map to
 * the process's streams. write treats any short write as a failure.
 */
#include "Core/CFileWriter.h"

#include "Core/CFilePlatform.h"

namespace qln {

namespace {

std::FILE* standardStreamNamed(std::string_view fileName) {
  if (fileName == CFileWriter::kStdOutName) return stdout;
  if (fileName == CFileWriter::kStdErrName) return stderr;
  return nullptr;
}

}  // namespace

CErrorPtr CFileWriter::open(std::string_view fileName, Mode mode) {
  QLN_TRY(close());
  const bool append = mode == Mode::kAppend;
  // Standard streams are taken as they are, so the mode only affects real files.
  if (const int code = openHandle(fileName, append ? "ab" : "wb", standardStreamNamed(fileName))) {
    return QLN_ERROR(kMsgOpenError, fileName, append ? kAppendingText : kRewritingText, code);
  }
  return nullptr;
}

CErrorPtr CFileWriter::write(const void* buffer, std::size_t n) {
  if (!file) return QLN_ERROR(kMsgWriteError, name, CFilePlatform::kNotOpen);
  const std::size_t written = std::fwrite(buffer, 1, n, file);
  if (written == n) return nullptr;
  if (std::ferror(file)) return QLN_ERROR(kMsgWriteError, name, CFilePlatform::lastError());
  // A short write without ferror reports the requested and the written counts.
  return QLN_ERROR(kMsgWriteErrorCount, name, n, written);
}

}  // namespace qln

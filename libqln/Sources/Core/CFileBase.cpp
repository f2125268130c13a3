/*
 * Implements position, size and close over the FILE* that openHandle sets. Every failure becomes
 * an error that quotes the file's name and the platform code. With no handle open, the code used
 * is kNotOpen.
 */
#include "Core/CFileBase.h"

#include "Core/CFilePlatform.h"

namespace qln {

CFileBase::~CFileBase() {
  close().report();
}

CErrorPtr CFileBase::getPosition(std::uint64_t& result) {
  std::int64_t at = 0;
  const int code = file ? CFilePlatform::tell(file, at) : CFilePlatform::kNotOpen;
  if (code != 0) return QLN_ERROR(kMsgGetPositionError, name, code);
  result = static_cast<std::uint64_t>(at);
  return nullptr;
}

CErrorPtr CFileBase::setPosition(std::uint64_t newPosition) {
  const int code = file
                       ? CFilePlatform::seek(file, static_cast<std::int64_t>(newPosition), SEEK_SET)
                       : CFilePlatform::kNotOpen;
  if (code != 0) return QLN_ERROR(kMsgSetPositionError, name, newPosition, code);
  return nullptr;
}

CErrorPtr CFileBase::getSize(std::uint64_t& result) {
  std::int64_t here = 0;
  std::int64_t end = 0;
  int code = file ? CFilePlatform::tell(file, here) : CFilePlatform::kNotOpen;
  // Each step runs only if the ones before it succeeded, and the first failing code is reported.
  // If the final seek fails, the position is left at the end.
  if (code == 0) code = CFilePlatform::seek(file, 0, SEEK_END);
  if (code == 0) code = CFilePlatform::tell(file, end);
  if (code == 0) code = CFilePlatform::seek(file, here, SEEK_SET);
  if (code != 0) return QLN_ERROR(kMsgSizeError, name, code);
  result = static_cast<std::uint64_t>(end);
  return nullptr;
}

CErrorPtr CFileBase::close() {
  if (!file) return nullptr;
  std::FILE* closing = file;
  // Cleared before closing, so the file counts as closed even when fclose fails.
  file = nullptr;
  // Flushing is for output; the standard input is only let go.
  const int result = ownsFile ? std::fclose(closing) : closing == stdin ? 0 : std::fflush(closing);
  if (result != 0) return QLN_ERROR(kMsgCloseError, name, CFilePlatform::lastError());
  return nullptr;
}

int CFileBase::openHandle(std::string_view fileName, const char* mode, std::FILE* standardStream) {
  name = fileName;
  if (standardStream) {
    // Standard streams are taken unowned, so close never fcloses them.
    CFilePlatform::setBinaryMode(standardStream);
    file = standardStream;
    ownsFile = false;
    return 0;
  }
  ownsFile = true;
  return CFilePlatform::open(name, mode, file);
}

}  // namespace qln

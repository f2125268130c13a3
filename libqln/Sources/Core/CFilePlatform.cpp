/*
 * Two implementations chosen at compile time. Windows uses the wide-character C runtime and Win32
 * calls, with names converted from UTF-8. POSIX passes the bytes straight through. Each function
 * returns 0 or a code from errno or GetLastError, and openRegular gives kNotRegular for anything
 * but a regular on-disk file.
 */
#include "Core/CFilePlatform.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "Core/CWin32Text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace qln {

#if defined(_WIN32)

int CFilePlatform::open(const std::string& name, const char* mode, std::FILE*& file) {
  // Shared access, as other readers and writers of the same file expect.
  file = _wfsopen(CWin32Text::widen(name).c_str(), CWin32Text::widen(mode).c_str(), _SH_DENYNO);
  return file ? 0 : lastError();
}

int CFilePlatform::openRegular(const std::string& name, std::FILE*& file, std::int64_t& size) {
  file = nullptr;
  // Never blocks: a named pipe opens at once, and is refused by its type.
  HANDLE handle = CreateFileW(CWin32Text::widen(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // This code comes from GetLastError, so it is a Win32 code rather than errno.
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  LARGE_INTEGER bytes{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &bytes)) {
    CloseHandle(handle);
    return kNotRegular;
  }
  // On success the descriptor owns the handle; on failure the handle is still ours, hence
  // CloseHandle.
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return lastError();
  }
  // Once this succeeds, fclose closes the descriptor and the handle. On failure, closing the
  // descriptor releases both.
  file = _fdopen(descriptor, "rb");
  if (!file) {
    const int code = lastError();
    _close(descriptor);
    return code;
  }
  size = bytes.QuadPart;
  return 0;
}

int CFilePlatform::seek(std::FILE* file, std::int64_t offset, int origin) {
  // The 64-bit variants let offsets past 2 GB work.
  return _fseeki64(file, offset, origin) == 0 ? 0 : lastError();
}

int CFilePlatform::tell(std::FILE* file, std::int64_t& result) {
  const __int64 at = _ftelli64(file);
  if (at < 0) return lastError();
  result = at;
  return 0;
}

void CFilePlatform::setBinaryMode(std::FILE* file) {
  _setmode(_fileno(file), _O_BINARY);
}

#else

// fseeko and ftello below carry offsets in off_t, so it must hold 64 bits.
static_assert(sizeof(off_t) >= sizeof(std::int64_t), "files above 2 GB need a 64-bit off_t");

int CFilePlatform::open(const std::string& name, const char* mode, std::FILE*& file) {
  file = std::fopen(name.c_str(), mode);
  return file ? 0 : lastError();
}

int CFilePlatform::openRegular(const std::string& name, std::FILE*& file, std::int64_t& size) {
  file = nullptr;
  // O_NONBLOCK keeps a FIFO without writer from blocking the open; regular
  // files ignore it.
  const int descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return lastError();
  struct stat status {};
  // fstat checks the descriptor already opened, so the check and the read concern the same file.
  // Folders and devices fail S_ISREG.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return kNotRegular;
  }
  file = ::fdopen(descriptor, "rb");
  if (!file) {
    const int code = lastError();
    ::close(descriptor);
    return code;
  }
  size = static_cast<std::int64_t>(status.st_size);
  return 0;
}

int CFilePlatform::seek(std::FILE* file, std::int64_t offset, int origin) {
  return fseeko(file, static_cast<off_t>(offset), origin) == 0 ? 0 : lastError();
}

int CFilePlatform::tell(std::FILE* file, std::int64_t& result) {
  const off_t at = ftello(file);
  if (at < 0) return lastError();
  result = at;
  return 0;
}

// POSIX streams have no text mode.
void CFilePlatform::setBinaryMode(std::FILE*) {}

#endif

}  // namespace qln

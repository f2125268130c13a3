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
#include <sys/types.h>
#endif

namespace qln {

#if defined(_WIN32)

int CFilePlatform::open(const std::string& name, const char* mode, std::FILE*& file) {
  // Shared access, as other readers and writers of the same file expect.
  file = _wfsopen(CWin32Text::widen(name).c_str(), CWin32Text::widen(mode).c_str(), _SH_DENYNO);
  return file ? 0 : lastError();
}

int CFilePlatform::seek(std::FILE* file, std::int64_t offset, int origin) {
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

static_assert(sizeof(off_t) >= sizeof(std::int64_t), "files above 2 GB need a 64-bit off_t");

int CFilePlatform::open(const std::string& name, const char* mode, std::FILE*& file) {
  file = std::fopen(name.c_str(), mode);
  return file ? 0 : lastError();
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

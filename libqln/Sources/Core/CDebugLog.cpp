/*
 * Formats printf-style text and hands each line, under one mutex, first to the hook and then to
 * the log file. A context, when set, is added as a suffix before either of them sees the line.
 * File output opens, writes and closes the file for every line, so no handle is held between
 * lines. setFilePath clears fileStarted, so the next line starts the file afresh. With a byte
 * limit, starting afresh or overflowing first renames the old file to the previous-file name.
 */
#include "Core/CDebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Core/CClock.h"
#include "Core/CFilePlatform.h"
#include "Core/CUtf8Path.h"

namespace qln {

namespace {

constexpr const char* kLineEnd = "\r\n";

// vsnprintf uses up a va_list, so the length is measured with a copy and the real args are kept
// for the write. The size passed is size()+1 because std::string keeps room for the terminator. An
// empty result or a format error gives an empty string.
std::string formatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return std::string();
  std::string out(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = formatV(fmt, args);
  va_end(args);
  return out;
}

}  // namespace

// A leaked pointer rather than a static object, so the log outlives static destruction.
CDebugLog& CDebugLog::instance() {
  // Never destroyed: objects released during static destruction may still log.
  static CDebugLog* log = new CDebugLog();
  return *log;
}

void CDebugLog::setHook(CHook* newHook) {
  std::lock_guard guard(lock);
  hook = newHook;
}

void CDebugLog::setFilePath(std::string_view path, std::uint64_t maxBytes) {
  std::lock_guard guard(lock);
  filePath = path;
  fileLimit = maxBytes;
  fileBytes = 0;
  fileStarted = false;
}

void CDebugLog::setContext(std::string_view newContext) {
  std::lock_guard guard(lock);
  context = newContext;
}

void CDebugLog::write(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string line = formatV(fmt, args);
  va_end(args);
  writeLine(line);
}

void CDebugLog::warn(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string line = formatV(fmt, args);
  va_end(args);
  writeLine(line, CSeverity::kWarning);
}

void CDebugLog::writeLine(std::string_view text, CSeverity severity) {
  std::lock_guard guard(lock);
  const std::string line = context.empty()
                               ? std::string(text)
                               : format(kContextFormat, std::string(text).c_str(), context.c_str());
  // The lock is held during the call, so the hook must not write to this log itself.
  if (hook) hook->onLogLine(line, severity);
  if (!filePath.empty()) appendToFile(line);
}

void CDebugLog::writeTiming(std::string_view what, double seconds) {
  write(kTimingFormat, std::string(what).c_str(), seconds, CClock::secondsSinceStart());
}

void CDebugLog::appendToFile(const std::string& line) {
  // Counts the CR LF as well: "abc" costs 5 bytes, so with a limit of 100 and 97 bytes written,
  // 97+5 > 100 starts a new file.
  const std::uint64_t lineBytes = line.size() + std::char_traits<char>::length(kLineEnd);
  const bool full = fileLimit > 0 && fileBytes + lineBytes > fileLimit;
  if (!fileStarted || full) startNewFile();
  std::FILE* file = nullptr;
  // "wb" truncates when the file was not started yet. If the open fails, the line is dropped and
  // the counters stay as they were.
  if (CFilePlatform::open(filePath, fileStarted ? "ab" : "wb", file) != 0) return;
  fileStarted = true;
  fileBytes += lineBytes;
  std::fputs(line.c_str(), file);
  std::fputs(kLineEnd, file);
  std::fclose(file);
}

// A bounded log keeps what it had as the previous file, so the run before
// (or the start of a long one) can still be read after a restart.
void CDebugLog::startNewFile() {
  fileStarted = false;
  fileBytes = 0;
  // An unbounded log keeps no previous file; the "wb" open that follows truncates instead.
  if (fileLimit == 0) return;
  std::error_code failure;
  // The error_code overload keeps a missing file, as on the first run, from throwing. Any failure
  // is ignored, and the new file is still written.
  std::filesystem::rename(CUtf8Path::toPath(filePath),
                          CUtf8Path::toPath(filePath + kPreviousSuffix), failure);
}

}  // namespace qln

#include "Core/CDebugLog.h"

#include <cstdarg>
#include <cstdio>

#include "Core/CClock.h"

namespace qln {

namespace {

constexpr const char* kLineEnd = "\r\n";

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

CDebugLog& CDebugLog::instance() {
  // Never destroyed: objects released during static destruction may still log.
  static CDebugLog* log = new CDebugLog();
  return *log;
}

void CDebugLog::setHook(CHook* newHook) {
  std::lock_guard guard(lock);
  hook = newHook;
}

void CDebugLog::setFilePath(std::string_view path) {
  std::lock_guard guard(lock);
  filePath = path;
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

void CDebugLog::writeLine(std::string_view text) {
  std::lock_guard guard(lock);
  const std::string line = context.empty()
                               ? std::string(text)
                               : format(kContextFormat, std::string(text).c_str(), context.c_str());
  if (hook) hook->onLogLine(line);
  if (!filePath.empty()) appendToFile(line);
}

void CDebugLog::writeTiming(std::string_view what, double seconds) {
  write(kTimingFormat, std::string(what).c_str(), seconds, CClock::secondsSinceStart());
}

void CDebugLog::appendToFile(const std::string& line) {
  std::FILE* file = std::fopen(filePath.c_str(), fileStarted ? "ab" : "wb");
  if (!file) return;
  fileStarted = true;
  std::fputs(line.c_str(), file);
  std::fputs(kLineEnd, file);
  std::fclose(file);
}

}  // namespace qln

/*
 * Hooks the debug log for the object's lifetime and records each line and its severity in two
 * vectors that stay index-aligned.
 */
#include "support/LogCapture.h"

namespace qln::test {

LogCapture::LogCapture() {
  CDebugLog::instance().setHook(this);
}

LogCapture::~LogCapture() {
  CDebugLog::instance().setHook(nullptr);
}

void LogCapture::onLogLine(std::string_view line, CDebugLog::CSeverity severity) {
  captured.emplace_back(line);
  levels.push_back(severity);
}

std::size_t LogCapture::count(std::string_view fragment) const {
  std::size_t n = 0;
  for (const std::string& line : captured) {
    // Counts lines, not occurrences: a line that holds the fragment twice adds one.
    if (line.find(fragment) != std::string::npos) ++n;
  }
  return n;
}

}  // namespace qln::test

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Core/CDebugLog.h"

namespace qln::test {

// Collects the debug log's lines while it lives, so tests can assert on them.
class LogCapture : public CDebugLog::CHook {
 public:
  LogCapture();
  ~LogCapture() override;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void onLogLine(std::string_view line, CDebugLog::CSeverity severity) override;

  const std::vector<std::string>& lines() const { return captured; }
  // The severity of each line, in the same order.
  const std::vector<CDebugLog::CSeverity>& severities() const { return levels; }
  // Number of lines that contain `fragment`.
  std::size_t count(std::string_view fragment) const;
  void clear() {
    captured.clear();
    levels.clear();
  }

 private:
  std::vector<std::string> captured;
  std::vector<CDebugLog::CSeverity> levels;
};

}  // namespace qln::test

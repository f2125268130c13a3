#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace qln {

// The process-wide debug log. A line goes first to the hook, when one is set,
// then to the log file, when a path is set. The first line written to a path
// starts the file afresh; later lines append. File lines end with CR LF. With
// a context configured, each line is written as "<line> // <context>".
// [any thread]; the hook is called under the log's lock.
class CDebugLog {
 public:
  // How much a line matters to the user: warnings and errors tell of damaged
  // input or failed operations, the rest is diagnostics.
  enum class CSeverity { kInfo, kWarning, kError };

  // Receives every line, without line end, before it reaches the file.
  class CHook {
   public:
    virtual ~CHook() = default;
    virtual void onLogLine(std::string_view line, CSeverity severity) = 0;
  };

  static constexpr const char* kTimingFormat = "%s time: %.4f s @ %.4f s";
  static constexpr const char* kContextFormat = "%s // %s";
  // Appended to a bounded log's path to name the one previous file it keeps.
  static constexpr const char* kPreviousSuffix = ".1";

  static CDebugLog& instance();

  CDebugLog(const CDebugLog&) = delete;
  CDebugLog& operator=(const CDebugLog&) = delete;

  // The hook is not owned; null removes it.
  void setHook(CHook* newHook);
  // Empty path: no file output. With `maxBytes` above 0 the log stays small:
  // instead of truncating, the first line of a run and any line that would
  // take the file past `maxBytes` first move the file to the previous file's
  // name (path + kPreviousSuffix), replacing the one there. The folder must
  // exist.
  void setFilePath(std::string_view path, std::uint64_t maxBytes = 0);
  void setContext(std::string_view newContext);

  // printf-style line of severity kInfo.
  void write(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  // printf-style line of severity kWarning.
  void warn(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  void writeLine(std::string_view line, CSeverity severity = CSeverity::kInfo);
  // "<what> time: <seconds> s @ <seconds since module start> s".
  void writeTiming(std::string_view what, double seconds);

 private:
  CDebugLog() = default;
  void appendToFile(const std::string& line);
  void startNewFile();

  std::mutex lock;
  CHook* hook = nullptr;
  std::string filePath;
  std::uint64_t fileLimit = 0;
  std::uint64_t fileBytes = 0;
  std::string context;
  bool fileStarted = false;
};

}  // namespace qln

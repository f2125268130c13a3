#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace qln {

// The process-wide debug log. A line goes first to the hook, when one is set,
// then to the log file, when a path is set. The first line written to a path
// truncates the file; later lines append. File lines end with CR LF. With a
// context configured, each line is written as "<line> // <context>".
// [any thread]; the hook is called under the log's lock.
class CDebugLog {
 public:
  // Receives every line, without line end, before it reaches the file.
  class CHook {
   public:
    virtual ~CHook() = default;
    virtual void onLogLine(std::string_view line) = 0;
  };

  static constexpr const char* kTimingFormat = "%s time: %.4f s @ %.4f s";
  static constexpr const char* kContextFormat = "%s // %s";

  static CDebugLog& instance();

  CDebugLog(const CDebugLog&) = delete;
  CDebugLog& operator=(const CDebugLog&) = delete;

  // The hook is not owned; null removes it.
  void setHook(CHook* newHook);
  // Empty path: no file output.
  void setFilePath(std::string_view path);
  void setContext(std::string_view newContext);

  // printf-style line.
  void write(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  void writeLine(std::string_view line);
  // "<what> time: <seconds> s @ <seconds since module start> s".
  void writeTiming(std::string_view what, double seconds);

 private:
  CDebugLog() = default;
  void appendToFile(const std::string& line);

  std::mutex lock;
  CHook* hook = nullptr;
  std::string filePath;
  std::string context;
  bool fileStarted = false;
};

}  // namespace qln

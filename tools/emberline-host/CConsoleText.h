#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "PluginInterface/CHostLogSink.h"

namespace qln {

// Text from the user, a file or the plug-in made fit for one line of a
// terminal: a file name or a typed value holding a line break must not
// break an error message over several lines.
class CConsoleText {
 public:
  // What every line the program writes to stderr starts with.
  static constexpr const char* kProgramPrefix = "emberline-host: ";
  static constexpr const char* kPluginPrefix = "plug-in: ";

  // `text` with each control character escaped: "\n", "\r", "\t", else
  // "\xNN". Other bytes (UTF-8 included) stay as they are.
  static std::string oneLine(std::string_view text);
  // A plug-in's log line as the user reads it: without the framework's
  // error identifiers, on one line.
  static std::string fromLog(std::string_view line);
};

// Prints the plug-in's problems on stderr, one line each, after the
// program's name. [host main thread]
class CStderrLogSink : public CHostLogSink {
 public:
  void onProblem(const char* text, std::size_t length) override;
};

}  // namespace qln

/*
 * Makes text fit one terminal line. oneLine escapes control bytes and DEL, and fromLog first
 * strips the framework's error identifiers from a plug-in log line, then passes the rest through
 * oneLine. CStderrLogSink uses fromLog to print each plug-in problem on stderr after the program
 * and plug-in prefixes.
 */
#include "CConsoleText.h"

#include <cstdio>

namespace qln {

namespace {

constexpr std::string_view kErrorIdentifierPrefix = "@qlnstr_";
// Below the space, and DEL.
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

}  // namespace

std::string CConsoleText::oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x20 up, other than 0x7F, pass through unchanged; this includes every byte of
    // 0x80 or above, so UTF-8 sequences survive intact.
    if (byte >= kFirstPrintable && byte != kDelete) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      // sizeof counts the terminator, giving five chars: room for "\x", two hex digits and the
      // NUL. For example, byte 0x1B becomes "\x1B".
      constexpr std::size_t kEscapeLength = sizeof("\\xNN");
      char escaped[kEscapeLength];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
      out += escaped;
    }
  }
  return out;
}

// An identifier runs from its prefix to the next blank, which goes with it.
std::string CConsoleText::fromLog(std::string_view line) {
  std::string kept;
  // Each pass keeps the text before the next identifier and drops the identifier with its trailing
  // blank. For example, "open @qlnstr_X_Y failed" becomes "open failed"; an identifier with no
  // blank after it drops the rest of the line.
  for (std::size_t at = line.find(kErrorIdentifierPrefix); at != std::string_view::npos;
       at = line.find(kErrorIdentifierPrefix)) {
    kept += line.substr(0, at);
    const std::size_t blank = line.find(' ', at);
    line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
  }
  kept += line;
  return oneLine(kept);
}

void CStderrLogSink::onProblem(const char* text, std::size_t length) {
  const std::string line = CConsoleText::fromLog(std::string_view(text, length));
  std::fprintf(stderr, "%s%s%s\n", CConsoleText::kProgramPrefix, CConsoleText::kPluginPrefix,
               line.c_str());
}

}  // namespace qln

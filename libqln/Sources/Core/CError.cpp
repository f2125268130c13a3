/*
 * Builds and carries errors. make substitutes the arguments into the template and allocates the
 * CError through the framework allocator. It then records the first location; pass appends one
 * location per level as the error travels up. report writes the message and its trail to the debug
 * log and frees the error.
 */
#include "Core/CError.h"

#include <cstdio>

#include "Core/CDebugLog.h"
#include "Core/CQlnMemAllocator.h"

namespace qln {

namespace {

// Message placeholders are "%1" to "%9"; the framework uses up to three.
constexpr char kPlaceholderMark = '%';

// Each "%N" with N from 1 to 9 is replaced when argument N exists; otherwise the characters are
// copied as they are. "a %2 b" with {"x","y"} gives "a y b"; with one argument it stays "a %2 b".
std::string substitute(std::string_view messageTemplate, std::initializer_list<CErrorArg> args) {
  std::string out;
  out.reserve(messageTemplate.size() + 32);
  const CErrorArg* first = args.begin();
  for (std::size_t i = 0; i < messageTemplate.size(); ++i) {
    const char c = messageTemplate[i];
    if (c == kPlaceholderMark && i + 1 < messageTemplate.size() && messageTemplate[i + 1] >= '1' &&
        messageTemplate[i + 1] <= '9') {
      const std::size_t index = static_cast<std::size_t>(messageTemplate[i + 1] - '1');
      if (index < args.size()) {
        out += first[index].text();
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Source paths are kept from the library or test root on, so log lines do not
// depend on where the checkout lives.
const char* shortPath(const char* file) {
  std::string_view path(file);
  // The first anchor in list order that occurs is used, at its last occurrence. The slash is
  // skipped: ".../src/libqln/Core/X.cpp" gives "libqln/Core/X.cpp", a pointer into the same
  // string.
  for (std::string_view anchor : {"/libqln/", "/tests/", "/Emberline/", "/tools/", "/bench/"}) {
    const std::size_t at = path.rfind(anchor);
    if (at != std::string_view::npos) return file + at + 1;
  }
  return file;
}

}  // namespace

CErrorArg::CErrorArg(double number) {
  char buffer[32];
  // %g keeps six significant digits: 0.1234567 becomes "0.123457".
  std::snprintf(buffer, sizeof buffer, "%g", number);
  value = buffer;
}

CErrorPtr CError::make(CSourceLocation where, std::string_view messageTemplate,
                       std::initializer_list<CErrorArg> args) {
  CErrorPtr error(new CError(substitute(messageTemplate, args)));
  error->addLocation(where);
  return error;
}

std::string_view CError::identifier() const {
  std::string_view all(fullMessage);
  // A message without a blank is all identifier, and text() then returns an empty view.
  return all.substr(0, all.find(' '));
}

std::string_view CError::text() const {
  std::string_view all(fullMessage);
  const std::size_t blank = all.find(' ');
  return blank == std::string_view::npos ? std::string_view() : all.substr(blank + 1);
}

void CError::addLocation(CSourceLocation where) {
  chain.push_back({shortPath(where.file), where.line});
}

void CError::writeToLog() const {
  CDebugLog& log = CDebugLog::instance();
  constexpr CDebugLog::CSeverity kError = CDebugLog::CSeverity::kError;
  if (contextName.empty()) {
    log.writeLine("Error: " + fullMessage, kError);
  } else {
    log.writeLine("Error: " + fullMessage + " (in '" + contextName + "')", kError);
  }
  // The trail is for developers: a reader of warnings and errors gets one
  // line per problem.
  for (const CSourceLocation& at : chain) {
    // Trail lines go out at the default kInfo severity, below the kError message line.
    log.writeLine("  at " + std::string(at.file) + "(" + std::to_string(at.line) + ")");
  }
}

void* CError::operator new(std::size_t size) {
  // Throws when the allocator gives null, so make never returns a null error after a failed
  // allocation.
  if (void* block = CQlnMemAllocator::allocate(size)) return block;
  throw std::bad_alloc();
}

void CError::operator delete(void* block) noexcept {
  CQlnMemAllocator::release(block);
}

CErrorPtr CErrorPtr::pass(CSourceLocation where) && {
  if (owned) owned->addLocation(where);
  // Moves the error out, leaving this handle empty.
  return std::move(*this);
}

void CErrorPtr::report() {
  if (!owned) return;
  owned->writeToLog();
  // Freed after logging, so a second report does nothing.
  owned.reset();
}

}  // namespace qln

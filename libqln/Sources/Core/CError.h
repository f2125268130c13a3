#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qln {

// Where an error was raised or passed through: a source path and a line.
struct CSourceLocation {
  const char* file = "";
  int line = 0;
};

// One argument substituted for a %1..%3 placeholder of an error message.
class CErrorArg {
 public:
  CErrorArg(std::string_view text) : value(text) {}
  CErrorArg(const char* text) : value(text ? text : "") {}
  CErrorArg(const std::string& text) : value(text) {}
  CErrorArg(int number) : value(std::to_string(number)) {}
  CErrorArg(long number) : value(std::to_string(number)) {}
  CErrorArg(long long number) : value(std::to_string(number)) {}
  CErrorArg(unsigned number) : value(std::to_string(number)) {}
  CErrorArg(unsigned long number) : value(std::to_string(number)) {}
  CErrorArg(unsigned long long number) : value(std::to_string(number)) {}
  CErrorArg(double number);

  const std::string& text() const { return value; }

 private:
  std::string value;
};

class CErrorPtr;

// The result of every operation that can fail. The message starts with an
// identifier ("@qlnstr_<Class>_<operation>_<Name>"), then a blank and the
// human-readable text with its placeholders already replaced. Each level that
// hands the error on appends its own source location.
class CError {
 public:
  // Placeholders %1..%3 in `messageTemplate` are replaced by `args` in order.
  static CErrorPtr make(CSourceLocation where, std::string_view messageTemplate,
                        std::initializer_list<CErrorArg> args = {});

  CError(const CError&) = delete;
  CError& operator=(const CError&) = delete;

  // The whole message, identifier included.
  const std::string& message() const { return fullMessage; }
  // "@qlnstr_..." up to the first blank.
  std::string_view identifier() const;
  // The message without its identifier.
  std::string_view text() const;
  // Where the error came from, innermost first.
  const std::vector<CSourceLocation>& locations() const { return chain; }
  // The `full-name` of the object that asked, when one did.
  const std::string& context() const { return contextName; }

  void addLocation(CSourceLocation where);
  void setContext(std::string_view objectName) { contextName = objectName; }

  // Writes the message, its context and its location chain to the debug log.
  void writeToLog() const;

  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;

 private:
  explicit CError(std::string message) : fullMessage(std::move(message)) {}

  std::string fullMessage;
  std::string contextName;
  std::vector<CSourceLocation> chain;
};

// Owning handle of an error; null means success. Move-only, so an error is
// either handed on or reported exactly once.
class [[nodiscard]] CErrorPtr {
 public:
  CErrorPtr() noexcept = default;
  CErrorPtr(std::nullptr_t) noexcept {}
  explicit CErrorPtr(CError* error) noexcept : owned(error) {}

  explicit operator bool() const noexcept { return owned != nullptr; }
  CError* operator->() const noexcept { return owned.get(); }
  CError& operator*() const noexcept { return *owned; }
  CError* get() const noexcept { return owned.get(); }

  // Adds `where` and returns the error for the caller to hand on.
  CErrorPtr pass(CSourceLocation where) &&;
  // Writes the error to the debug log and releases it. Does nothing on success.
  void report();

 private:
  std::unique_ptr<CError> owned;
};

}  // namespace qln

#define QLN_HERE (::qln::CSourceLocation{__FILE__, __LINE__})

// Creates an error at this line: QLN_ERROR(kMsgSomething, arg1, arg2).
#define QLN_ERROR(messageTemplate, ...) \
  ::qln::CError::make(QLN_HERE, (messageTemplate), {__VA_ARGS__})

// Hands an error on with this line added.
#define QLN_PASS(error) (std::move(error).pass(QLN_HERE))

// Evaluates an expression that returns CErrorPtr and returns its error, with
// this line added, from the enclosing function.
#define QLN_TRY(expression)                             \
  do {                                                  \
    if (::qln::CErrorPtr qlnTryError_ = (expression)) { \
      return QLN_PASS(qlnTryError_);                    \
    }                                                   \
  } while (false)

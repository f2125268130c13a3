#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qln {

// A text one side fills for the other: the owner allocates, so the other
// side never frees memory across the module boundary. UTF-8.
class AAX_IString {
 public:
  virtual ~AAX_IString() = default;

  // Zero-terminated; valid until the next set. [any thread]
  virtual const char* get() const = 0;
  // In bytes.
  virtual std::uint32_t length() const = 0;
  virtual void set(const char* text, std::uint32_t bytes) = 0;

 protected:
  AAX_IString() = default;
  AAX_IString(const AAX_IString&) = default;
  AAX_IString& operator=(const AAX_IString&) = default;
};

class AAX_CString final : public AAX_IString {
 public:
  AAX_CString() = default;
  explicit AAX_CString(std::string_view value) : text(value) {}

  const char* get() const override { return text.c_str(); }
  std::uint32_t length() const override { return static_cast<std::uint32_t>(text.size()); }
  void set(const char* value, std::uint32_t bytes) override { text.assign(value, bytes); }

  void set(std::string_view value) { text.assign(value); }
  std::string_view view() const { return text; }

  // The first `maxCharacters` characters of UTF-8 `value`, never splitting a
  // character; all of it when `maxCharacters` is 0 or less.
  static std::string_view cutToCharacters(std::string_view value, std::int32_t maxCharacters);

 private:
  std::string text;
};

}  // namespace qln

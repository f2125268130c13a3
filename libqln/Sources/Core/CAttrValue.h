#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace qln {

// One attribute value of an object: the string as given plus its parsed forms,
// each parsed on first typed read and kept until the value changes. Classes do
// not declare attribute types; the reader picks the form. A value that does not
// parse reads as false, 0.0, 0 or the empty text and is parsed again next time.
// Typed reads may run on several threads at once (the shared tree is read by
// every instance, on whatever threads hosts create them): the cache is filled
// with atomics, the text form under a process-wide lock. Changing the value
// is for the thread that owns the object's tree.
class CAttrValue {
 public:
  // Bits of validForms(): which parsed forms are cached.
  static constexpr std::uint8_t kBoolValid = 1;
  static constexpr std::uint8_t kDoubleValid = 2;
  static constexpr std::uint8_t kIntValid = 4;
  static constexpr std::uint8_t kTextValid = 8;

  static constexpr const char* kTrue = "true";
  static constexpr const char* kFalse = "false";

  CAttrValue() = default;
  explicit CAttrValue(std::string text) : value(std::move(text)) {}
  CAttrValue(const CAttrValue& other);
  CAttrValue& operator=(const CAttrValue& other);

  const std::string& str() const { return value; }

  // "true" or "false".
  bool asBool() const;
  // A decimal number in C notation, whatever the locale.
  double asDouble() const;
  // A decimal 32-bit integer; out-of-range values do not parse.
  std::int32_t asInt() const;
  // The code points of the UTF-8 value; malformed UTF-8 does not parse.
  const std::u32string& asText() const;

  std::uint8_t validForms() const { return valid.load(std::memory_order_acquire); }

 private:
  std::string value;
  // A form's bit is set (release) only after the form is stored, so a reader
  // that sees the bit (acquire) sees the form.
  mutable std::atomic<std::uint8_t> valid{0};
  mutable std::atomic<bool> boolForm{false};
  mutable std::atomic<double> doubleForm{0.0};
  mutable std::atomic<std::int32_t> intForm{0};
  // Written once, under the text lock, before kTextValid is set.
  mutable std::u32string textForm;
};

}  // namespace qln

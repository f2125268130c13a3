#pragma once

#include <string_view>

namespace qln {

// Trimming of the blanks around names and values written in data and typed
// by users.
class CTextTrim {
 public:
  static constexpr std::string_view kWhiteSpace = " \t\r\n";

  // `text` without the leading and trailing characters found in `blanks`.
  static constexpr std::string_view trimmed(std::string_view text,
                                            std::string_view blanks = kWhiteSpace) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
  }
};

}  // namespace qln

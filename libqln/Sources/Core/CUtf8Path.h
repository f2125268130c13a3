#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qln {

// The framework keeps file names as UTF-8 std::string; these convert them to
// and from std::filesystem::path without the platform's narrow code page
// getting in the way (it is not UTF-8 on Windows).
class CUtf8Path {
 public:
  static std::filesystem::path toPath(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
  }
  static std::string toString(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
  }
};

}  // namespace qln

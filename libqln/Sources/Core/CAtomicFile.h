#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "Core/CError.h"

namespace qln {

// Replaces a file's content as one step: the bytes go to a temporary file in
// the same folder, which is then renamed over the target. A crash or another
// writer at the same time leaves either the old or the new content, never a
// torn or empty file. [any thread]
class CAtomicFile {
 public:
  static constexpr const char* kMsgCreateFolder =
      "@qlnstr_CAtomicFile_write_CreateFolder Unable to create folder '%1' (%2).";
  static constexpr const char* kMsgReplace =
      "@qlnstr_CAtomicFile_write_Replace Unable to replace file '%1' (%2).";

  // Creates missing folders on the way to `path`.
  static CErrorPtr write(const std::string& path, std::span<const std::uint8_t> bytes);

 private:
  static std::string temporaryName(const std::string& path);
};

}  // namespace qln

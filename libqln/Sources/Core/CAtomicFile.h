#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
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

  // The temporary files of `path` are named `path` + this + a unique tail.
  static constexpr const char* kTemporaryInfix = ".tmp-";
  // A temporary file untouched for this long belongs to a write that was
  // killed: a live write finishes within milliseconds.
  static constexpr std::chrono::seconds kStaleAge{600};

  // Creates missing folders on the way to `path`, and removes temporaries of
  // `path` that earlier writes left behind when they were killed.
  static CErrorPtr write(const std::string& path, std::span<const std::uint8_t> bytes);

 private:
  static std::string temporaryName(const std::string& path);
  static bool isTemporaryOf(const std::string& fileName, const std::string& targetName);
  static void removeStaleTemporaries(const std::filesystem::path& target);
};

}  // namespace qln

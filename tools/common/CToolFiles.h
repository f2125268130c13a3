#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CResourceReader.h"

namespace qln {

// What the command-line tools share: exit codes, whole-file reads and writes,
// and the report of a failure.
class CToolFiles {
 public:
  static constexpr int kExitSuccess = 0;
  static constexpr int kExitFailure = 1;
  static constexpr int kExitUsage = 2;

  // The tools install no resource map, so this always reads the file.
  static CErrorPtr read(std::string_view path, std::vector<std::uint8_t>& bytes) {
    CResourceReader file;
    QLN_TRY(file.open(path));
    std::span<const std::uint8_t> view;
    QLN_TRY(file.readAll(view, bytes));
    return nullptr;
  }

  static CErrorPtr write(std::string_view path, std::span<const std::uint8_t> bytes) {
    CFileWriter file;
    QLN_TRY(file.open(path, CFileWriter::Mode::kRewrite));
    QLN_TRY(file.write(bytes.data(), bytes.size()));
    QLN_TRY(file.close());
    return nullptr;
  }

  // The tool's exit code for `error`, which is written to stderr.
  static int finish(const char* tool, CErrorPtr error) {
    if (!error) return kExitSuccess;
    std::fprintf(stderr, "%s: %s\n", tool, std::string(error->text()).c_str());
    return kExitFailure;
  }
};

}  // namespace qln

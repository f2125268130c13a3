/*
 * Builds a temporary-folder path from the prefix, the running test's suite and name, and the
 * current clock counter.
 */
#include "support/TempPath.h"

#include <gtest/gtest.h>

#include <string>

#include "Core/CClock.h"

namespace qln::test {

std::filesystem::path uniqueTempPath(std::string_view prefix) {
  std::string name(prefix);
  // Outside a test only the counter follows the prefix.
  if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name += std::string("-") + test->test_suite_name() + "." + test->name();
  }
  name += "-" + std::to_string(CClock::counter());
  return std::filesystem::temp_directory_path() / name;
}

}  // namespace qln::test

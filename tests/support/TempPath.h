#pragma once

#include <filesystem>
#include <string_view>

namespace qln::test {

// A path in the temporary folder that no other test, process or build running
// at the same time uses: it names the running test and carries a counter value.
std::filesystem::path uniqueTempPath(std::string_view prefix);

}  // namespace qln::test

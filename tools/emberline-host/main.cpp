// emberline-host: renders audio files through the plug-in module, loaded
// and driven through its entry points as a DAW would.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "CHostCommands.h"

int main(int argc, char** argv) {
  constexpr int kFailure = 1;
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    qln::CHostCommands commands;
    if (qln::CErrorPtr error = commands.run(arguments)) {
      std::fprintf(stderr, "emberline-host: %.*s\n", static_cast<int>(error->text().size()),
                   error->text().data());
      return kFailure;
    }
    return 0;
  } catch (const std::exception& exception) {
    std::fprintf(stderr, "emberline-host: %s\n", exception.what());
    return kFailure;
  }
}

// emberline-host: renders audio files through the plug-in module, loaded
// and driven through its entry points as a DAW would.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "CConsoleText.h"
#include "CHostCommands.h"

int main(int argc, char** argv) {
  constexpr int kFailure = 1;
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    qln::CHostCommands commands;
    if (qln::CErrorPtr error = commands.run(arguments)) {
      // Every other message may quote the user's text, which must not
      // break it over lines.
      const std::string text = qln::CHostCommands::isUsage(*error)
                                   ? std::string(error->text())
                                   : qln::CConsoleText::oneLine(error->text());
      std::fprintf(stderr, "%s%s\n", qln::CConsoleText::kProgramPrefix, text.c_str());
      return kFailure;
    }
    return 0;
  } catch (const std::exception& exception) {
    std::fprintf(stderr, "%s%s\n", qln::CConsoleText::kProgramPrefix,
                 qln::CConsoleText::oneLine(exception.what()).c_str());
    return kFailure;
  }
}

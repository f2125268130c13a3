#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CPluginSession.h"
#include "CSoundFile.h"
#include "Core/CError.h"

namespace qln {

class CPluginModule;

// The commands of emberline-host: "info", "render" and "demo", each loading
// the module and driving one effect instance through the host interface.
class CHostCommands {
 public:
  static constexpr const char* kUsage =
      "usage: emberline-host [--module PATH] info\n"
      "       emberline-host [--module PATH] render IN OUT [--program N | --preset NAME]\n"
      "              [--set NAME=TEXT ...] [--offline] [--block N] [--state-in FILE]\n"
      "              [--state-out FILE] [--align]\n"
      "       emberline-host [--module PATH] demo [OUT]\n";
  static constexpr const char* kDemoOutput = "demo-out.wav";
  static constexpr const char* kDemoPreset = "Default";
  static constexpr std::int32_t kMaxBlock = 65536;

  static constexpr const char* kMsgUsage = "@qlnstr_CHostCommands_run_Usage %1";
  static constexpr const char* kMsgOptionValue =
      "@qlnstr_CHostCommands_parse_OptionValue option %1 needs a value";
  static constexpr const char* kMsgBadNumber =
      "@qlnstr_CHostCommands_parse_BadNumber option %1 takes a number from %2 to %3, not '%4'";
  static constexpr const char* kMsgBadSetting =
      "@qlnstr_CHostCommands_parse_BadSetting --set takes NAME=TEXT, not '%1'";
  static constexpr const char* kMsgProgramAndPreset =
      "@qlnstr_CHostCommands_parse_ProgramAndPreset --program and --preset exclude each other";
  static constexpr const char* kMsgReadFailed =
      "@qlnstr_CHostCommands_readBytes_ReadFailed cannot read '%1'";
  static constexpr const char* kMsgWriteFailed =
      "@qlnstr_CHostCommands_writeBytes_WriteFailed cannot write '%1'";

  // `arguments` without the program name; what to print goes to stdout, a
  // failure is returned.
  CErrorPtr run(const std::vector<std::string>& arguments);

 private:
  struct CRenderOptions {
    std::string input;
    std::string output;
    std::optional<std::uint32_t> program;
    std::optional<std::string> preset;
    std::vector<std::pair<std::string, std::string>> settings;
    bool offline = false;
    bool align = false;
    std::int32_t block = CPluginSession::kDefaultBlock;
    std::string stateIn;
    std::string stateOut;
  };

  CErrorPtr info(CPluginModule& module);
  CErrorPtr render(CPluginModule& module, const std::vector<std::string>& arguments);
  CErrorPtr demo(CPluginModule& module, const std::vector<std::string>& arguments);

  static CErrorPtr parseRender(const std::vector<std::string>& arguments, CRenderOptions& options);
  // Renders `file` in place; with `align` the latency is rendered away.
  static CErrorPtr process(CPluginSession& session, CSoundFile& file, bool align);
  static void printSummary(std::int32_t latency, const CSoundFile& in, const CSoundFile& out,
                           const std::string& path);
  static CErrorPtr readBytes(const std::string& path, std::vector<std::uint8_t>& bytes);
  // Through a temporary name, as CSoundFile::write.
  static CErrorPtr writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

  std::string modulePath = EMBERLINE_MODULE_PATH;
};

}  // namespace qln

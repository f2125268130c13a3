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
      "usage: emberline-host [--module PATH] [--quiet] info\n"
      "       emberline-host [--module PATH] [--quiet] render IN OUT\n"
      "              [--program N | --preset NAME] [--set NAME=TEXT ...]\n"
      "              [--automate NAME=TEXT@SECONDS ...] [--offline] [--block N]\n"
      "              [--state-in FILE] [--state-out FILE] [--align]\n"
      "       emberline-host [--module PATH] [--quiet] demo [OUT]\n";
  static constexpr const char* kDemoOutput = "demo-out.wav";
  static constexpr const char* kDemoPreset = "Default";
  static constexpr std::int32_t kMaxBlock = 65536;
  // A program's state is a few kilobytes and a bank's a few hundred at
  // most: anything near this is not a state.
  static constexpr std::uintmax_t kMaxStateBytes = 16u * 1024u * 1024u;

  static constexpr const char* kMsgUsage = "@qlnstr_CHostCommands_run_Usage %1";
  static constexpr const char* kMsgOptionValue =
      "@qlnstr_CHostCommands_parse_OptionValue option %1 needs a value";
  static constexpr const char* kMsgBadNumber =
      "@qlnstr_CHostCommands_parse_BadNumber option %1 takes a number from %2 to %3, not '%4'";
  static constexpr const char* kMsgBadSetting =
      "@qlnstr_CHostCommands_parse_BadSetting --set takes NAME=TEXT, not '%1'";
  static constexpr const char* kMsgBadAutomation =
      "@qlnstr_CHostCommands_parse_BadAutomation --automate takes NAME=TEXT@SECONDS, not '%1'";
  static constexpr const char* kMsgBadTime =
      "@qlnstr_CHostCommands_parse_BadTime --automate takes a time in seconds from 0 on, not '%1'";
  static constexpr const char* kMsgTimeBeyondInput =
      "@qlnstr_CHostCommands_render_TimeBeyondInput --automate time %1 s lies beyond the end of "
      "'%2' (%3 s)";
  static constexpr const char* kMsgProgramAndPreset =
      "@qlnstr_CHostCommands_parse_ProgramAndPreset --program and --preset exclude each other";
  static constexpr const char* kMsgReadFailed =
      "@qlnstr_CHostCommands_readState_ReadFailed cannot read '%1'";
  static constexpr const char* kMsgNotAFile =
      "@qlnstr_CHostCommands_readState_NotAFile '%1' is not a regular file";
  static constexpr const char* kMsgTooLarge =
      "@qlnstr_CHostCommands_readState_TooLarge '%1' is larger than a state can be (%2 bytes at "
      "most)";
  static constexpr const char* kMsgWriteFailed =
      "@qlnstr_CHostCommands_writeBytes_WriteFailed cannot write '%1'";

  // `arguments` without the program name; what to print goes to stdout, the
  // plug-in's problems to stderr (unless --quiet), a failure is returned.
  CErrorPtr run(const std::vector<std::string>& arguments);
  // Whether `error` is the usage text, which is several lines by nature.
  static bool isUsage(const CError& error);

 private:
  // A parameter change at a time of the input, as typed.
  struct CAutomation {
    std::string name;
    std::string text;
    std::string time;
    double seconds = 0.0;
  };
  struct CRenderOptions {
    std::string input;
    std::string output;
    std::optional<std::uint32_t> program;
    std::optional<std::string> preset;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<CAutomation> automations;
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
  static CErrorPtr parseAutomation(const std::string& text, CAutomation& automation);
  // The automations' changes in time order (command-line order at the same
  // frame), each checked against the plug-in and the input's length.
  static CErrorPtr scheduleAutomations(CPluginSession& session, const CSoundFile& input,
                                       const CRenderOptions& options,
                                       std::vector<CPluginSession::CTimedValue>& changes);
  // Renders `file` in place with `changes` at their frames; with `align`
  // the latency is rendered away.
  static CErrorPtr process(CPluginSession& session, CSoundFile& file, bool align,
                           const std::vector<CPluginSession::CTimedValue>& changes = {});
  static void printSummary(std::int32_t latency, const CSoundFile& in, const CSoundFile& out,
                           const std::string& path);
  // A regular file of at most kMaxStateBytes only: a device or a pipe
  // would never end.
  static CErrorPtr readState(const std::string& path, std::vector<std::uint8_t>& bytes);
  // Through a temporary name, as CSoundFile::write.
  static CErrorPtr writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

  std::string modulePath = EMBERLINE_MODULE_PATH;
  bool quiet = false;
};

}  // namespace qln

// qlnbank: compiles preset banks written as XML text (see CBankText.h) with
// the product's own parameter definitions, and prints compiled banks.
//   qlnbank bank IN.xml OUT RESOURCE...    the bank record
//   qlnbank list IN.xml OUT RESOURCE...    a stored preset list: version word, bank record
//   qlnbank print bank|list BLOCK RESOURCE...
//                                          an "abnk" or "alst" block as readable text
// Each RESOURCE is NAME=FILE, a resource as the module embeds it (at least
// "SharedData.xml=" the definitions compiled by qlnc), or NAME= for an empty
// stored preset list standing for the list being compiled.
// Exit codes: 0 success, 1 failure (the message goes to standard error),
// 2 wrong usage.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioPresetBank.h"
#include "CBankDefinitions.h"
#include "CBankText.h"
#include "CToolFiles.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"

namespace {

using qln::CErrorPtr;

constexpr const char* kTool = "qlnbank";
constexpr std::string_view kBank = "bank";
constexpr std::string_view kList = "list";
constexpr std::string_view kPrint = "print";
// Command, kind or input, file, then at least the definitions.
constexpr std::size_t kMinArgs = 4;

constexpr const char* kUsage =
    "usage: qlnbank bank IN.xml OUT RESOURCE...          compile a bank record\n"
    "       qlnbank list IN.xml OUT RESOURCE...          compile a stored preset list\n"
    "       qlnbank print bank|list BLOCK RESOURCE...    print a compiled bank or list\n"
    "RESOURCE: NAME=FILE (\"SharedData.xml=\" the definitions compiled by qlnc),\n"
    "          or NAME= for an empty stored preset list\n";

CErrorPtr startDefinitions(std::span<const std::string_view> resources,
                           qln::CBankDefinitions& definitions) {
  for (std::string_view resource : resources) QLN_TRY(definitions.addResourceArgument(resource));
  QLN_TRY(definitions.start());
  return nullptr;
}

CErrorPtr compile(bool isList, std::string_view input, std::string_view output,
                  std::span<const std::string_view> resources) {
  qln::CBankDefinitions definitions;
  QLN_TRY(startDefinitions(resources, definitions));
  std::vector<std::uint8_t> text;
  QLN_TRY(qln::CToolFiles::read(input, text));
  qln::CAudioPresetBank bank;
  QLN_TRY(qln::CBankText::compile({reinterpret_cast<const char*>(text.data()), text.size()}, input,
                                  definitions, bank));
  qln::CWriteSeqBuffer out;
  QLN_TRY(isList ? bank.writeList(out) : bank.write(out));
  std::vector<std::uint8_t> record;
  out.copyTo(record);
  QLN_TRY(qln::CToolFiles::write(output, record));
  return nullptr;
}

CErrorPtr print(bool isList, std::string_view input, std::span<const std::string_view> resources) {
  qln::CBankDefinitions definitions;
  QLN_TRY(startDefinitions(resources, definitions));
  std::vector<std::uint8_t> block;
  QLN_TRY(qln::CToolFiles::read(input, block));
  qln::CMemoryReaderStatic reader(block.data(), block.size());
  qln::CAudioPresetBank bank;
  QLN_TRY(isList ? bank.readListBlock(reader) : bank.readBlock(reader));
  std::string text;
  QLN_TRY(qln::CBankText::print(bank, definitions, text));
  std::fputs(text.c_str(), stdout);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() >= kMinArgs) {
    const std::span<const std::string_view> resources(args.begin() + 3, args.end());
    if (args[0] == kBank || args[0] == kList) {
      return qln::CToolFiles::finish(kTool, compile(args[0] == kList, args[1], args[2], resources));
    }
    if (args[0] == kPrint && (args[1] == kBank || args[1] == kList)) {
      return qln::CToolFiles::finish(kTool, print(args[1] == kList, args[2], resources));
    }
  }
  std::fputs(kUsage, stderr);
  return qln::CToolFiles::kExitUsage;
}

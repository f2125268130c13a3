// qlnbank: compiles preset banks written as XML text (see CBankText.h).
//   qlnbank bank IN.xml OUT   the bank record
//   qlnbank list IN.xml OUT   a stored preset list: version word, bank record
// Exit codes: 0 success, 1 failure (the message goes to standard error),
// 2 wrong usage.
#include <cstdio>
#include <string_view>
#include <vector>

#include "CBankText.h"
#include "CToolFiles.h"

namespace {

using qln::CErrorPtr;

using CCompileFn = CErrorPtr (*)(std::string_view, std::string_view, std::vector<std::uint8_t>&);

CErrorPtr compile(CCompileFn how, std::string_view input, std::string_view output) {
  std::vector<std::uint8_t> text;
  QLN_TRY(qln::CToolFiles::read(input, text));
  std::vector<std::uint8_t> record;
  QLN_TRY(how({reinterpret_cast<const char*>(text.data()), text.size()}, input, record));
  QLN_TRY(qln::CToolFiles::write(output, record));
  return nullptr;
}

constexpr const char* kUsage =
    "usage: qlnbank bank IN.xml OUT   compile a bank record\n"
    "       qlnbank list IN.xml OUT   compile a stored preset list\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  constexpr std::size_t kArgs = 3;
  if (args.size() == kArgs && args[0] == "bank") {
    return qln::CToolFiles::finish("qlnbank",
                                   compile(&qln::CBankText::compileBank, args[1], args[2]));
  }
  if (args.size() == kArgs && args[0] == "list") {
    return qln::CToolFiles::finish("qlnbank",
                                   compile(&qln::CBankText::compileList, args[1], args[2]));
  }
  std::fputs(kUsage, stderr);
  return qln::CToolFiles::kExitUsage;
}

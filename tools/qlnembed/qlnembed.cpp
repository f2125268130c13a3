// qlnembed: prepares resources for embedding into a module at build time.
//   qlnembed string ID IN OUT    the text of IN, less one trailing line end,
//                                as a stream string in a compressed data block
//   qlnembed block ID IN OUT     the bytes of IN in a compressed data block
//   qlnembed directory LIST OUT.cpp HEADER FUNCTION
//                                a C++ source holding a resource directory
//                                with every "name<TAB>path" line of LIST;
//                                FUNCTION (declared in HEADER) returns it
// The output depends on the input only, so builds are reproducible.
// Exit codes: 0 success, 1 failure (the message goes to standard error),
// 2 wrong usage.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CResourcePacker.h"
#include "CResourceSourceWriter.h"
#include "CToolFiles.h"

namespace {

using qln::CErrorPtr;

constexpr const char* kUsage =
    "usage: qlnembed string ID IN OUT\n"
    "       qlnembed block ID IN OUT\n"
    "       qlnembed directory LIST OUT.cpp HEADER FUNCTION\n";

std::string_view asText(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

CErrorPtr packString(std::string_view id, std::string_view input, std::string_view output) {
  std::vector<std::uint8_t> text;
  QLN_TRY(qln::CToolFiles::read(input, text));
  std::vector<std::uint8_t> block;
  QLN_TRY(qln::CResourcePacker::packString(id, qln::CResourcePacker::withoutLineEnd(asText(text)),
                                           block));
  QLN_TRY(qln::CToolFiles::write(output, block));
  return nullptr;
}

CErrorPtr packBlock(std::string_view id, std::string_view input, std::string_view output) {
  std::vector<std::uint8_t> bytes;
  QLN_TRY(qln::CToolFiles::read(input, bytes));
  std::vector<std::uint8_t> block;
  QLN_TRY(qln::CResourcePacker::packBytes(id, bytes, block));
  QLN_TRY(qln::CToolFiles::write(output, block));
  return nullptr;
}

CErrorPtr writeDirectory(std::string_view list, std::string_view output, std::string_view header,
                         std::string_view function) {
  std::vector<std::uint8_t> listBytes;
  QLN_TRY(qln::CToolFiles::read(list, listBytes));
  qln::CResourceSourceWriter writer(header, function);
  QLN_TRY(writer.addList(asText(listBytes), list));
  const std::string source = writer.source();
  QLN_TRY(qln::CToolFiles::write(
      output, {reinterpret_cast<const std::uint8_t*>(source.data()), source.size()}));
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const std::size_t kPackArgs = 4;
  const std::size_t kDirectoryArgs = 5;
  if (args.size() == kPackArgs && args[0] == "string") {
    return qln::CToolFiles::finish("qlnembed", packString(args[1], args[2], args[3]));
  }
  if (args.size() == kPackArgs && args[0] == "block") {
    return qln::CToolFiles::finish("qlnembed", packBlock(args[1], args[2], args[3]));
  }
  if (args.size() == kDirectoryArgs && args[0] == "directory") {
    return qln::CToolFiles::finish("qlnembed", writeDirectory(args[1], args[2], args[3], args[4]));
  }
  std::fputs(kUsage, stderr);
  return qln::CToolFiles::kExitUsage;
}

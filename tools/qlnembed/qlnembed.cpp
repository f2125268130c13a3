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
#include "Core/CFileWriter.h"
#include "Core/CResourceReader.h"

namespace {

using qln::CErrorPtr;

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: qlnembed string ID IN OUT\n"
    "       qlnembed block ID IN OUT\n"
    "       qlnembed directory LIST OUT.cpp HEADER FUNCTION\n";

// No resource map is installed in the tool, so this reads the file.
CErrorPtr readFile(std::string_view path, std::vector<std::uint8_t>& bytes) {
  qln::CResourceReader file;
  QLN_TRY(file.open(path));
  std::span<const std::uint8_t> view;
  QLN_TRY(file.readAll(view, bytes));
  return nullptr;
}

CErrorPtr writeFile(std::string_view path, std::span<const std::uint8_t> bytes) {
  qln::CFileWriter file;
  QLN_TRY(file.open(path, qln::CFileWriter::Mode::kRewrite));
  QLN_TRY(file.write(bytes.data(), bytes.size()));
  QLN_TRY(file.close());
  return nullptr;
}

std::string_view asText(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

CErrorPtr packString(std::string_view id, std::string_view input, std::string_view output) {
  std::vector<std::uint8_t> text;
  QLN_TRY(readFile(input, text));
  std::vector<std::uint8_t> block;
  QLN_TRY(qln::CResourcePacker::packString(id, qln::CResourcePacker::withoutLineEnd(asText(text)),
                                           block));
  QLN_TRY(writeFile(output, block));
  return nullptr;
}

CErrorPtr packBlock(std::string_view id, std::string_view input, std::string_view output) {
  std::vector<std::uint8_t> bytes;
  QLN_TRY(readFile(input, bytes));
  std::vector<std::uint8_t> block;
  QLN_TRY(qln::CResourcePacker::packBytes(id, bytes, block));
  QLN_TRY(writeFile(output, block));
  return nullptr;
}

CErrorPtr writeDirectory(std::string_view list, std::string_view output, std::string_view header,
                         std::string_view function) {
  std::vector<std::uint8_t> listBytes;
  QLN_TRY(readFile(list, listBytes));
  qln::CResourceSourceWriter writer(header, function);
  QLN_TRY(writer.addList(asText(listBytes), list));
  const std::string source = writer.source();
  QLN_TRY(writeFile(output, {reinterpret_cast<const std::uint8_t*>(source.data()), source.size()}));
  return nullptr;
}

int finish(CErrorPtr error) {
  if (!error) return kExitSuccess;
  std::fprintf(stderr, "qlnembed: %s\n", std::string(error->text()).c_str());
  return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const std::size_t kPackArgs = 4;
  const std::size_t kDirectoryArgs = 5;
  if (args.size() == kPackArgs && args[0] == "string") {
    return finish(packString(args[1], args[2], args[3]));
  }
  if (args.size() == kPackArgs && args[0] == "block") {
    return finish(packBlock(args[1], args[2], args[3]));
  }
  if (args.size() == kDirectoryArgs && args[0] == "directory") {
    return finish(writeDirectory(args[1], args[2], args[3], args[4]));
  }
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

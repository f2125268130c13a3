// qlnc: compiles data definitions written as XML into the compiled form that
// the framework embeds and loads, and prints a compiled blob back as XML.
//   qlnc compile IN.xml OUT
//   qlnc dump FILE
// Exit codes: 0 success, 1 failure (the message goes to standard error),
// 2 wrong usage.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CDefinitionClasses.h"
#include "CDefinitionText.h"
#include "CDefinitionWriter.h"
#include "CToolFiles.h"
#include "Core/CCoreCreators.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CDataNode.h"
#include "Core/CXMLDataLoader.h"
#include "EmberlineCreatorTables.h"

namespace {

using qln::CErrorPtr;

constexpr const char* kUsage =
    "usage: qlnc compile IN.xml OUT   compile text definitions\n"
    "       qlnc dump FILE            print compiled definitions as text\n";

// The classes the product's definitions create, as its programs register them.
CErrorPtr registerClasses(qln::CCreatorRegistry& registry) {
  for (const qln::CCreatorRecord* table : emberlineCreatorTables()) {
    QLN_TRY(registry.registerCreators(table));
  }
  QLN_TRY(registry.registerCreators(qln::CCoreCreators::table()));
  return nullptr;
}

// Warns on standard error about each attribute its class does not declare,
// and leaves out the values that build the same objects as no value.
CErrorPtr compile(std::string_view input, std::string_view output) {
  std::vector<std::uint8_t> text;
  QLN_TRY(qln::CToolFiles::read(input, text));
  qln::CDataNode root{std::string(), std::string()};
  QLN_TRY(qln::CDefinitionText::parse(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), input, root));
  qln::CCreatorRegistry registry;
  QLN_TRY(registerClasses(registry));
  const qln::CDefinitionClasses classes(registry);
  for (const std::string& line : classes.undeclared(root, input)) {
    std::fprintf(stderr, "qlnc: warning: %s\n", line.c_str());
  }
  std::vector<std::uint8_t> blob;
  QLN_TRY(qln::CDefinitionWriter::write(classes.trimmed(root), blob));
  QLN_TRY(qln::CToolFiles::write(output, blob));
  return nullptr;
}

CErrorPtr dump(std::string_view path) {
  std::vector<std::uint8_t> blob;
  QLN_TRY(qln::CToolFiles::read(path, blob));
  qln::CDataNode root{std::string(), std::string()};
  QLN_TRY(qln::CXMLDataLoader::decode(blob.data(), blob.size(), path, root));
  std::string xml;
  QLN_TRY(qln::CDefinitionText::print(root, xml));
  std::fwrite(xml.data(), 1, xml.size(), stdout);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const std::size_t kCompileArgs = 3;
  const std::size_t kDumpArgs = 2;
  if (args.size() == kCompileArgs && args[0] == "compile")
    return qln::CToolFiles::finish("qlnc", compile(args[1], args[2]));
  if (args.size() == kDumpArgs && args[0] == "dump")
    return qln::CToolFiles::finish("qlnc", dump(args[1]));
  std::fputs(kUsage, stderr);
  return qln::CToolFiles::kExitUsage;
}

// Arbitrary bytes as a message from the editor, executed by the interface
// base of a live instance of the shipped plug-in template: whatever the
// event name and payload, the base answers with an error or acts, and never
// crashes or reads past the message.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Core/CInstanceRoot.h"
#include "Other/CParamInterfaceBaseConnector.h"
#include "support/EmberlineApp.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The client number the messages come from; nothing is attached under it,
// so replies are dropped.
constexpr std::uint32_t kClient = 1;

// Built once: the application and one instance, kept for the whole run.
struct CInstance {
  CInstance() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qln-fuzz-client-" + std::to_string(getpid()));
    check(!qln::test::startEmberlineApplication(folder));
    qln::CObject* plugin = nullptr;
    check(!qln::test::instantiateEmberlinePlugin(root, plugin));
    connector = dynamic_cast<qln::CParamInterfaceBaseConnector*>(
        root->findObject("plugin.interface-base-connector"));
    check(connector != nullptr);
  }

  std::unique_ptr<qln::CInstanceRoot> root;
  qln::CParamInterfaceBaseConnector* connector = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CInstance instance;
  instance.connector->processClientData(data, size, kClient).report();
  return 0;
}

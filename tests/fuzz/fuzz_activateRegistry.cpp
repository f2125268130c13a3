// Arbitrary bytes as a preset record or a bank record (the first byte
// chooses, and whether persistent values apply) handed to the master
// registry of a live instance of the shipped plug-in template. A refused
// record must leave the banks, the current program and every stored value
// as they were.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Core/CApplication.h"
#include "Core/CInstanceRoot.h"
#include "Core/CMemoryReaderStatic.h"
#include "EmberlineResources.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr const char* kRegistries[] = {
    "plugin.param-registry",
    "plugin.param-registry-io",
    "plugin.param-registry-uicolor",
    "plugin.param-registry-koren",
};

// Built once: the application and one instance, kept for the whole run.
struct CInstance {
  CInstance() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qln-fuzz-registry-" + std::to_string(getpid()));
    qln::CApplicationSetup setup;
    setup.resources = emberlineResourceDirectory();
    setup.dataFolder = folder.string();
    check(!qln::CApplication::create(setup));
    check(!qln::CApplication::instance()->init());
    check(!qln::CApplication::instance()->initRootObject(root, ""));
    const std::string tag = root->findObject("shared::audio")->getAttr("plugin-tag");
    qln::CObject* plugin = nullptr;
    check(!root->createChild(qln::CObject::CTemplateRequest{tag, "plugin"}, plugin));
    master = dynamic_cast<qln::CAudioParamRegistry*>(root->findObject(kRegistries[0]));
    check(master != nullptr);
  }

  // The banks, the current program and a capture of every registry.
  struct CState {
    qln::CAudioPresetBank session;
    std::int32_t program = 0;
    std::vector<qln::CAudioPreset> captures;
    bool operator==(const CState& other) const = default;
  };

  CState state() {
    CState now{master->sessionBank(), master->getProgram(), {}};
    for (const char* name : kRegistries) {
      auto* registry = dynamic_cast<qln::CAudioParamRegistry*>(root->findObject(name));
      now.captures.emplace_back();
      check(!registry->capturePreset(now.captures.back(), -1));
    }
    return now;
  }

  std::unique_ptr<qln::CInstanceRoot> root;
  qln::CAudioParamRegistry* master = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CInstance instance;
  if (size == 0) return 0;
  const bool isBank = (data[0] & 1) != 0;
  const bool includePersistent = (data[0] & 2) != 0;
  const CInstance::CState before = instance.state();
  qln::CMemoryReaderStatic reader(data + 1, size - 1);
  qln::CErrorPtr error = isBank ? instance.master->activateBank(reader, includePersistent)
                                : instance.master->activatePreset(reader, includePersistent, -1);
  if (error) check(instance.state() == before);
  return 0;
}

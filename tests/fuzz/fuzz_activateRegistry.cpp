// Records handed to the master registry of a live instance of the shipped
// plug-in template, as a host state restore does. The first byte chooses a
// preset or a bank record, whether persistent values apply and the form of
// the rest:
// - arbitrary bytes as the record;
// - overwrites of stored values in a real state (the current program, or
//   the factory bank): the rest is a list of patches, each an entry
//   selector, a value selector, a value kind and eight bytes; the kind picks
//   a hostile value from a table or takes the eight bytes as the double.
// A refused record must leave the banks, the current program and every
// stored value as they were; an accepted one must leave every stored value
// finite and inside its definition's range.
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CInstanceRoot.h"
#include "Core/CLittleEndian.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/EmberlineApp.h"
#include "support/StoredValues.h"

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

constexpr std::uint8_t kBankBit = 1;
constexpr std::uint8_t kPersistentBit = 2;
constexpr std::uint8_t kPatchBit = 4;

// Values that have broken stored state before, and their neighbours.
constexpr double kHostileValues[] = {
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    1e308,
    -1e308,
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::lowest(),
    std::numeric_limits<double>::denorm_min(),
    0.0,
    -0.0,
    0.5,
    -1.0,
    13.0,
    2147483647.0,
    -2147483649.0,
    9.3e18,
    -9.3e18,
};
constexpr std::size_t kHostileCount = sizeof kHostileValues / sizeof kHostileValues[0];

// One patch: entry selector, value selector, value kind, eight bytes.
constexpr std::size_t kPatchBytes = 11;
constexpr std::size_t kPatchEntry = 0;
constexpr std::size_t kPatchValue = 1;
constexpr std::size_t kPatchKind = 2;
constexpr std::size_t kPatchDouble = 3;

std::vector<std::uint8_t> bytesOf(const qln::CWriteSeqBuffer& buffer) {
  std::vector<std::uint8_t> bytes;
  buffer.copyTo(bytes);
  return bytes;
}

double patchValue(const std::uint8_t* patch) {
  if (patch[kPatchKind] < kHostileCount) return kHostileValues[patch[kPatchKind]];
  return std::bit_cast<double>(qln::CLittleEndian::loadU64(patch + kPatchDouble));
}

// Applies the patches to the entries of `preset`.
void patchPreset(qln::CAudioPreset& preset, const std::uint8_t* patch, std::size_t size) {
  const auto& entries = preset.entries();
  if (entries.empty()) return;
  for (; size >= kPatchBytes; patch += kPatchBytes, size -= kPatchBytes) {
    auto chosen = entries.begin();
    std::advance(chosen, patch[kPatchEntry] % entries.size());
    const std::string key = chosen->first;
    const std::size_t count = qln::test::storedValueOffsets(chosen->second).size();
    if (count == 0) continue;
    qln::test::overwriteStoredValue(preset, key, patch[kPatchValue] % count, patchValue(patch));
  }
}

// Built once: the application and one instance, kept for the whole run.
struct CInstance {
  CInstance() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qln-fuzz-registry-" + std::to_string(getpid()));
    check(!qln::test::startEmberlineApplication(folder));
    qln::CObject* plugin = nullptr;
    check(!qln::test::instantiateEmberlinePlugin(root, plugin));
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

  // Every float value of every live parameter is finite and in its range.
  void checkStoredValues() {
    for (const char* name : kRegistries) {
      auto* registry = dynamic_cast<qln::CAudioParamRegistry*>(root->findObject(name));
      qln::CAudioPreset captured;
      check(!registry->capturePreset(captured, -1));
      for (const auto& [key, record] : captured.entries()) {
        const qln::CAudioParamDef* definition = nullptr;
        check(!registry->collector()->definitionFor(registry->hierarchy() + key, registry->remaps(),
                                                    definition));
        const qln::CAudioParamInfo& info = definition->info();
        qln::CAudioParamStorage storage;
        storage.setLayout(info.elementSize, info.dataType, info.isSingleGroup,
                          info.isSingleElement);
        std::string path;
        check(!qln::CAudioPreset::readEntry(record, path, storage));
        check(!info.checkStored(storage));
      }
    }
  }

  // The record the patches apply to: the current program or the factory bank.
  std::vector<std::uint8_t> patchedRecord(bool isBank, const std::uint8_t* patches,
                                          std::size_t size) {
    qln::CWriteSeqBuffer out;
    if (isBank) {
      qln::CAudioPresetBank bank = master->factoryBank();
      for (qln::CAudioPreset& preset : bank.presets()) patchPreset(preset, patches, size);
      check(!bank.write(out));
    } else {
      qln::CWriteSeqBuffer current;
      check(!master->acquirePreset(false, -1, -1, current));
      const std::vector<std::uint8_t> bytes = bytesOf(current);
      qln::CMemoryReaderStatic reader(bytes.data(), bytes.size());
      qln::CAudioPreset preset;
      check(!preset.read(reader));
      patchPreset(preset, patches, size);
      check(!preset.write(out));
    }
    return bytesOf(out);
  }

  std::unique_ptr<qln::CInstanceRoot> root;
  qln::CAudioParamRegistry* master = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CInstance instance;
  if (size == 0) return 0;
  const bool isBank = (data[0] & kBankBit) != 0;
  const bool includePersistent = (data[0] & kPersistentBit) != 0;
  std::vector<std::uint8_t> record(data + 1, data + size);
  if ((data[0] & kPatchBit) != 0) record = instance.patchedRecord(isBank, data + 1, size - 1);
  const CInstance::CState before = instance.state();
  qln::CMemoryReaderStatic reader(record.data(), record.size());
  qln::CErrorPtr error = isBank ? instance.master->activateBank(reader, includePersistent)
                                : instance.master->activatePreset(reader, includePersistent, -1);
  if (error) {
    check(instance.state() == before);
  } else {
    instance.checkStoredValues();
  }
  return 0;
}

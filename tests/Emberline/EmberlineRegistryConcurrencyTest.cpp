#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "ChainFixture.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/EmberlineApp.h"
#include "support/EmberlineAppFixture.h"

namespace qln::test {
namespace {

constexpr int kRounds = 40;

// Program switches, model changes (whose hook takes the model registry's
// locks after the model's own lock is released), editor edits and bank saves
// from three threads at once on the shipped instance. Run under
// ThreadSanitizer with its deadlock detector, which reports locks taken in
// inconsistent orders even when no run happens to deadlock.
class EmberlineRegistryConcurrencyTest : public test::EmberlineAppFixture {};

TEST_F(EmberlineRegistryConcurrencyTest, SwitchingEditingAndSavingRunTogether) {
  ASSERT_FALSE(initError);
  std::unique_ptr<CInstanceRoot> root;
  CObject* plugin = nullptr;
  ASSERT_FALSE(instantiateEmberlinePlugin(root, plugin));
  auto* master = dynamic_cast<CAudioParamRegistry*>(root->findObject("plugin.param-registry"));
  auto* collector = pluginCollector(*root);
  ASSERT_TRUE(master && collector);
  CAudioParam* model = nullptr;
  CAudioParam* emGain = nullptr;
  ASSERT_FALSE(
      collector->findParam("plugin.modMain.modEmberline.koren-model", master->remaps(), model));
  ASSERT_FALSE(
      collector->findParam("plugin.modMain.modEmberline.em-gain", master->remaps(), emGain));

  std::thread host([&] {
    for (int round = 0; round < kRounds; ++round) {
      EXPECT_FALSE(master->setProgram(round % 8));
      EXPECT_FALSE(master->activateRomPreset((round * 3) % 8));
    }
  });
  std::thread editor([&] {
    for (int round = 0; round < kRounds; ++round) {
      EXPECT_FALSE(model->setValue(0, 0, round % 13, nullptr));
      // Inside the emphasis range (about 0.063..15.8), as a programs' value must be.
      EXPECT_FALSE(emGain->setValue(0, 1, 1.0 + round % 8, nullptr));
      EXPECT_FALSE(master->markUserEdit(*emGain, 0));
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    CWriteSeqBuffer out;
    EXPECT_FALSE(master->acquireBank(false, out));
  }
  host.join();
  editor.join();
  EXPECT_EQ(collector->presetLoads(), 0);
  EXPECT_EQ(collector->activeChanges(), 0);
}

// The editor activates triode-model and master presets and picks models
// while the host switches programs and the audio thread runs the chain.
class EmberlineRegistryChainConcurrencyTest : public test::ChainFixture {
 protected:
  CAudioParamRegistry& registry(const char* path) {
    auto* found = dynamic_cast<CAudioParamRegistry*>(plugin->findObject(path));
    if (!found) throw std::runtime_error(path);
    return *found;
  }
  static CErrorPtr activate(CAudioParamRegistry& target, const CAudioPreset& preset) {
    CWriteSeqBuffer record;
    QLN_TRY(preset.write(record));
    std::vector<std::uint8_t> bytes;
    record.copyTo(bytes);
    CMemoryReaderStatic reader(bytes.data(), bytes.size());
    QLN_TRY(target.activatePreset(reader, false, -1));
    return nullptr;
  }
};

TEST_F(EmberlineRegistryChainConcurrencyTest, EditorPresetsHostProgramsAndAudioRunTogether) {
  constexpr std::int32_t kBlock = 256;
  makeChain(kBlock);
  CAudioParamRegistry& master = registry("plugin.param-registry");
  CAudioParamRegistry& triode = registry("plugin.param-registry-koren");
  const CAudioPresetBank models = triode.storedBank();
  const CAudioPresetBank factory = master.factoryBank();
  ASSERT_GT(models.size(), 0u);
  ASSERT_GT(factory.size(), 0u);
  CAudioParam& model = param("modEmberline.koren-model");

  std::atomic<bool> stop = false;
  std::atomic<bool> finite = true;
  std::thread audio([&] {
    const std::vector<double> input = sine(440.0, 0.5, kBlock);
    std::vector<double> left(kBlock), right(kBlock);
    const double* in[] = {input.data(), input.data()};
    double* out[] = {left.data(), right.data()};
    while (!stop.load()) {
      graph->process(in, out, kBlock);
      for (double value : left) {
        if (!std::isfinite(value)) finite = false;
      }
    }
  });
  std::thread host([&] {
    for (int round = 0; round < kRounds; ++round) {
      EXPECT_FALSE(master.setProgram((round * 5) % static_cast<int>(factory.size())));
    }
  });
  std::thread editor([&] {
    for (int round = 0; round < kRounds; ++round) {
      const auto at = static_cast<std::size_t>(round);
      EXPECT_FALSE(activate(triode, models.presets()[at % models.size()]));
      EXPECT_FALSE(activate(master, factory.presets()[at % factory.size()]));
      EXPECT_FALSE(model.setValue(0, 0, round % 13, nullptr));
    }
  });
  host.join();
  editor.join();
  stop = true;
  audio.join();
  EXPECT_TRUE(finite.load());
  EXPECT_EQ(collector->presetLoads(), 0);
  EXPECT_EQ(collector->activeChanges(), 0);
}

}  // namespace
}  // namespace qln::test

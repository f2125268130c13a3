#include <gtest/gtest.h>

#include <thread>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Core/CWriteSeqBuffer.h"
#include "EmberlineAppFixture.h"

namespace qln {
namespace {

constexpr int kRounds = 40;

// Program switches, model changes (whose hook takes the model registry's
// locks inside the model's change), editor edits and bank saves from three
// threads at once on the shipped instance. Run under ThreadSanitizer, which
// also reports locks taken in inconsistent orders.
class EmberlineRegistryConcurrencyTest : public test::EmberlineAppFixture {};

TEST_F(EmberlineRegistryConcurrencyTest, SwitchingEditingAndSavingRunTogether) {
  ASSERT_FALSE(initError);
  std::unique_ptr<CInstanceRoot> root;
  CObject* plugin = nullptr;
  ASSERT_FALSE(instantiatePlugin(root, plugin));
  auto* master = dynamic_cast<CAudioParamRegistry*>(root->findObject("plugin.param-registry"));
  auto* collector = dynamic_cast<CAudioParamCollector*>(root->findObject("plugin.param-collector"));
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

}  // namespace
}  // namespace qln

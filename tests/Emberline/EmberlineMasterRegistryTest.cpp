#include <gtest/gtest.h>

#include <cmath>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Core/CInstanceRoot.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"
#include "EmberlineAppFixture.h"
#include "Other/CParamInterfaceBase.h"

namespace qln {
namespace {

constexpr const char* kModel = "plugin.modMain.modEmberline.koren-model";
constexpr const char* kEmGain = "plugin.modMain.modEmberline.em-gain";
constexpr const char* kKoren = "plugin.modMain.modEmberline.koren-params.";
constexpr const char* kPresetName = "plugin.modMain.preset-name";

// The shipped plug-in template instantiated as a host would: the collector,
// the four registries and the interface base with its undo history.
class EmberlineMasterRegistryTest : public test::EmberlineAppFixture {
 protected:
  void SetUp() override {
    ASSERT_FALSE(initError) << initError->message();
    ASSERT_FALSE(CApplication::instance()->initRootObject(root, ""));
    const std::string pluginTag = root->findObject("shared::audio")->getAttr("plugin-tag");
    CObject* plugin = nullptr;
    CErrorPtr error = root->createChild(CObject::CTemplateRequest{pluginTag, "plugin"}, plugin);
    ASSERT_FALSE(error) << error->message();
    master = dynamic_cast<CAudioParamRegistry*>(plugin->findObject("plugin.param-registry"));
    koren = dynamic_cast<CAudioParamRegistry*>(plugin->findObject("plugin.param-registry-koren"));
    collector = dynamic_cast<CAudioParamCollector*>(plugin->findObject("plugin.param-collector"));
    auto* base = dynamic_cast<CParamInterfaceBase*>(plugin->findObject("plugin.interface-base"));
    ASSERT_TRUE(master && koren && collector && base);
    history = &base->paramUndo();
  }

  static std::vector<std::uint8_t> bytesOf(CWriteSeqBuffer& out) {
    std::vector<std::uint8_t> bytes;
    out.copyTo(bytes);
    return bytes;
  }

  // Acquires a preset and activates it again, as a host state round trip does.
  CErrorPtr roundTrip(bool fromFactory, std::int32_t index) {
    CWriteSeqBuffer out;
    QLN_TRY(master->acquirePreset(fromFactory, index, -1, out));
    const std::vector<std::uint8_t> bytes = bytesOf(out);
    CMemoryReaderStatic in(bytes.data(), bytes.size());
    QLN_TRY(master->activatePreset(in, true, -1));
    return nullptr;
  }

  std::vector<std::uint8_t> sessionBankBytes() {
    CWriteSeqBuffer out;
    EXPECT_FALSE(master->acquireBank(false, out));
    return bytesOf(out);
  }

  CAudioParam& param(std::string_view path) {
    CAudioParam* found = nullptr;
    if (CErrorPtr error = collector->findParam(path, master->remaps(), found)) {
      throw std::runtime_error(error->message());
    }
    return *found;
  }

  double value(std::string_view path, std::int32_t element = 0) {
    return param(path).value(0, element);
  }

  double constant(std::string_view name) { return value(std::string(kKoren) + std::string(name)); }

  std::unique_ptr<CInstanceRoot> root;
  CAudioParamRegistry* master = nullptr;
  CAudioParamRegistry* koren = nullptr;
  CAudioParamCollector* collector = nullptr;
  CAudioParamUndo* history = nullptr;
};

TEST_F(EmberlineMasterRegistryTest, TemplateDeclaresTheFourRegistries) {
  EXPECT_TRUE(master->isMaster());
  EXPECT_EQ(master->id(), "222l");
  EXPECT_EQ(master->factoryBank().size(), 8u);
  EXPECT_EQ(master->sessionBank().presets()[6].name(), "222l:Warm Round Bass");
  EXPECT_TRUE(koren->isEnumerated());
  EXPECT_EQ(koren->storedBank().size(), 7u);
  EXPECT_EQ(koren->undo(), history);
  EXPECT_EQ(history->countMax(), 32);
  for (const char* name : {"plugin.param-registry-io", "plugin.param-registry-uicolor"}) {
    auto* plain = dynamic_cast<CAudioParamRegistry*>(root->findObject(name));
    ASSERT_NE(plain, nullptr) << name;
    EXPECT_FALSE(plain->isMaster());
  }
}

TEST_F(EmberlineMasterRegistryTest, FactoryProgramSixSetsTheShippedValuesAndItsTriode) {
  ASSERT_FALSE(roundTrip(true, 6));
  EXPECT_EQ(value(kModel), 6.0);
  EXPECT_EQ(constant("mu"), 103.44);
  EXPECT_EQ(constant("Vbias"), 180.0);
  EXPECT_EQ(constant("mult"), 0.5895219770654915);
  EXPECT_EQ(param(std::string(kKoren) + "mode-name").stringValue(0, 0), "7250");
  EXPECT_NEAR(value(kEmGain, 0), std::pow(10.0, 24.0 / 20), 1e-12);
  EXPECT_NEAR(value(kEmGain, 1), std::pow(10.0, -24.0 / 20), 1e-12);
  EXPECT_NEAR(value("plugin.modMain.modEmberline.voltage"), std::pow(10.0, -3.0 / 20), 1e-12);
  EXPECT_EQ(value("plugin.modMain.oversampling"), 2.0);
  EXPECT_EQ(param(kPresetName).stringValue(0, 0), "Warm Round Bass");
}

TEST_F(EmberlineMasterRegistryTest, FactoryIndexEightIsRefused) {
  CWriteSeqBuffer out;
  CErrorPtr error = master->acquirePreset(true, 8, -1, out);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index 8 "
            "specified.");
}

// Model slots past the seven stored triodes play the last one, so a program
// that names such a slot always sounds the same.
TEST_F(EmberlineMasterRegistryTest, ModelSelectsItsTriodeAndEmptySlotsPlayTheLast) {
  ASSERT_FALSE(master->activateRomPreset(6));
  const double lastMu = constant("mu");
  ASSERT_FALSE(param(kModel).setValue(0, 0, 1.0, nullptr));
  const double secondMu = constant("mu");
  EXPECT_NE(secondMu, lastMu);
  EXPECT_EQ(param(std::string(kKoren) + "mode-name").stringValue(0, 0), "12AT7");
  for (double slot : {7.0, 9.0, 12.0}) {
    ASSERT_FALSE(param(kModel).setValue(0, 0, 1.0, nullptr));
    ASSERT_FALSE(param(kModel).setValue(0, 0, slot, nullptr));
    EXPECT_EQ(constant("mu"), lastMu) << slot;
    EXPECT_EQ(constant("mult"), 0.5895219770654915) << slot;
  }
}

// The model's triode loads inside the model's change: undoing the preset
// that changed the model brings the previous triode back with it.
TEST_F(EmberlineMasterRegistryTest, UndoingAPresetRestoresTheTriodeOfTheModelBefore) {
  ASSERT_FALSE(master->activateRomPreset(0));
  const double defaultMu = constant("mu");
  ASSERT_FALSE(master->activateRomPreset(6));
  ASSERT_NE(constant("mu"), defaultMu);
  std::vector<std::string> names;
  std::int32_t position = 0;
  history->historyNames(names, position);
  EXPECT_EQ(names.back(), "ROM preset activate");
  ASSERT_FALSE(history->undo());
  EXPECT_EQ(value(kModel), 0.0);
  EXPECT_EQ(constant("mu"), defaultMu);
  EXPECT_EQ(param(kPresetName).stringValue(0, 0), "Default");
}

TEST_F(EmberlineMasterRegistryTest, SavedBankRestoresEveryProgramBitExactly) {
  for (std::int32_t program = 1; program < 8; ++program) {
    ASSERT_FALSE(master->setProgram(program));
    ASSERT_FALSE(master->activateRomPreset(8 - program));
  }
  ASSERT_FALSE(param(kEmGain).setValue(0, 1, 2.0, nullptr));
  const std::vector<std::uint8_t> saved = sessionBankBytes();
  const double emGain = value(kEmGain, 1);

  ASSERT_FALSE(master->setProgram(2));
  ASSERT_FALSE(master->masterReset());
  ASSERT_FALSE(master->renameProgram("Scratch", 0));
  CMemoryReaderStatic in(saved.data(), saved.size());
  ASSERT_FALSE(master->activateBank(in, true));
  // The restored bank applies the current program again, the one it held.
  ASSERT_FALSE(master->setProgram(7));
  EXPECT_EQ(value(kEmGain, 1), emGain);
  EXPECT_EQ(sessionBankBytes(), saved);
}

// Only an edit the current preset would store marks it, and only once.
TEST_F(EmberlineMasterRegistryTest, FirstEditorEditAfterAPresetShowsUser) {
  ASSERT_FALSE(master->activateRomPreset(3));
  CAudioParam& name = param(kPresetName);
  ASSERT_FALSE(master->markUserEdit(param(std::string(kKoren) + "mu"), 0));
  EXPECT_EQ(name.stringValue(0, 0), "Pleasant Grittyness");
  ASSERT_FALSE(master->markUserEdit(param(kEmGain), 0));
  EXPECT_EQ(name.stringValue(0, 0), "User");
  const std::uint64_t marked = name.revision();
  ASSERT_FALSE(master->markUserEdit(param(kModel), 0));
  EXPECT_EQ(name.revision(), marked);
}

}  // namespace
}  // namespace qln

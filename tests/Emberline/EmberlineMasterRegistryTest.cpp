/*
 * Builds the Emberline plug-in template into an instance root and tests its master parameter
 * registry. The areas covered are the factory and session banks, programs, ROM presets, the undo
 * history shared with the interface base, the enumerated koren registry that loads triode
 * constants when the model changes, default presets read from app data, and element-enumerated
 * registries. SetUp finds the registries, the collector and the undo history by object path. The
 * helpers read parameters through the collector using the master's remaps, and round-trip presets
 * and banks through byte buffers read back by CMemoryReaderStatic. build and localParam add
 * objects to the live instance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CDataNode.h"
#include "Core/CInstanceRoot.h"
#include "Core/CLittleEndian.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CParamInterfaceBase.h"
#include "support/AppDataDeclaration.h"
#include "support/EmberlineApp.h"
#include "support/EmberlineAppFixture.h"
#include "support/StoredValues.h"

namespace qln::test {
namespace {

constexpr const char* kModel = "plugin.modMain.modEmberline.koren-model";
constexpr const char* kEmGain = "plugin.modMain.modEmberline.em-gain";
// Ends with a dot, so that constant can append a parameter name to it.
constexpr const char* kKoren = "plugin.modMain.modEmberline.koren-params.";
constexpr const char* kPresetName = "plugin.modMain.preset-name";

// The shipped plug-in template instantiated as a host would: the collector,
// the four registries and the interface base with its undo history.
class EmberlineMasterRegistryTest : public test::EmberlineAppFixture {
 protected:
  void SetUp() override {
    // initError comes from the fixture; its message is read only when an error is set.
    ASSERT_FALSE(initError) << initError->message();
    CObject* plugin = nullptr;
    // Fills `root` and `plugin`.
    CErrorPtr error = instantiateEmberlinePlugin(root, plugin);
    ASSERT_FALSE(error) << error->message();
    master = dynamic_cast<CAudioParamRegistry*>(plugin->findObject("plugin.param-registry"));
    koren = dynamic_cast<CAudioParamRegistry*>(plugin->findObject("plugin.param-registry-koren"));
    collector = pluginCollector(*plugin);
    auto* base = dynamic_cast<CParamInterfaceBase*>(plugin->findObject("plugin.interface-base"));
    // dynamic_cast returns null for an object that is missing or of the wrong type, so this single
    // check covers all four lookups.
    ASSERT_TRUE(master && koren && collector && base);
    // A pointer into the interface base; the registries are expected to share this undo history.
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
    // The -1 is passed through unchanged. Acquiring and then re-activating checks that the preset
    // survives serialisation.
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

  // Throws instead of using ASSERT, because gtest's ASSERT macros cannot be used in a function
  // that returns a value. The exception still fails the test.
  CAudioParam& param(std::string_view path) {
    CAudioParam* found = nullptr;
    if (CErrorPtr error = collector->findParam(path, master->remaps(), found)) {
      throw std::runtime_error(error->message());
    }
    return *found;
  }

  double value(std::string_view path, std::int32_t element = 0) {
    // Both indices are fixed at the first position except `element`, so em-gain's two elements are
    // read as 0 and 1.
    return param(path).value(0, element);
  }

  double constant(std::string_view name) { return value(std::string(kKoren) + std::string(name)); }

  CErrorPtr activateBank(const CAudioPresetBank& bank) {
    CWriteSeqBuffer out;
    QLN_TRY(bank.write(out));
    const std::vector<std::uint8_t> bytes = bytesOf(out);
    CMemoryReaderStatic in(bytes.data(), bytes.size());
    QLN_TRY(master->activateBank(in, true));
    return nullptr;
  }

  std::string presetName() { return param(kPresetName).stringValue(0, 0); }

  std::vector<std::string> historyNames() {
    std::vector<std::string> names;
    std::int32_t position = 0;
    history->historyNames(names, position);
    // Keeps the names up to and including `position`, and drops any entries after it.
    names.resize(static_cast<std::size_t>(position) + 1);
    return names;
  }

  // Builds `node` below the instance's "plugin" object and initialises it.
  CObject& build(const CDataNode& node) {
    CObject* created = nullptr;
    // The new object is created under "plugin" and then initialised; an error from either step is
    // thrown.
    CErrorPtr error = root->findObject("plugin")->createChild(node, &created);
    if (!error) error = created->initialize();
    if (error) throw std::runtime_error(error->message());
    return *created;
  }

  // A parameter "plugin.modMain.<name>" defined in the instance tree, where
  // the remap "plugin=audio" finds its definition.
  CAudioParam& localParam(const char* name,
                          std::initializer_list<std::pair<const char*, const char*>> attrs) {
    // The definition lives under "audio.modMain", and the parameter is looked up as
    // "plugin.modMain.<name>".
    CDataNode audio("core:object", "audio");
    CDataNode& definition = audio.addChild(CDataNode("core:object", "modMain"))
                                .addChild(CDataNode("audio:param", name));
    definition.attr("element-size", "1")
        .attr("is-single-group", "true")
        .attr("converter", "shared::audio.paramcvt.real")
        .attr("min-values", "0")
        .attr("max-values", "12");
    // Attributes from the caller are added after the defaults above.
    for (const auto& [attr, value] : attrs) definition.attr(attr, value);
    CObject* created = nullptr;
    CErrorPtr error = root->createChild(audio, &created);
    if (!error) error = created->initialize();
    if (error) throw std::runtime_error(error->message());
    return param(std::string("plugin.modMain.") + name);
  }

  CAudioParam& persistentParam() {
    // A persistent, non-storable scalar with a default of 1.
    return localParam("keep", {{"is-single-element", "true"},
                               {"is-persistent", "true"},
                               {"is-storable", "false"},
                               {"def-values", "1"}});
  }

  std::unique_ptr<CInstanceRoot> root;
  CAudioParamRegistry* master = nullptr;
  CAudioParamRegistry* koren = nullptr;
  CAudioParamCollector* collector = nullptr;
  CAudioParamUndo* history = nullptr;
};

TEST_F(EmberlineMasterRegistryTest, TemplateDeclaresTheFourRegistries) {
  EXPECT_TRUE(master->isMaster());
  EXPECT_EQ(master->id(), "222l");
  // Factory programs 0 to 7; session preset names carry the "222l:" prefix.
  EXPECT_EQ(master->factoryBank().size(), 8u);
  EXPECT_EQ(master->sessionBank().presets()[6].name(), "222l:Warm Round Bass");
  EXPECT_TRUE(koren->isEnumerated());
  // Seven stored triodes, so the model slots that hold a triode are 0 to 6.
  EXPECT_EQ(koren->storedBank().size(), 7u);
  // The koren registry records its changes in the same undo history as the interface base.
  EXPECT_EQ(koren->undo(), history);
  EXPECT_EQ(history->countMax(), 32);
  for (const char* name : {"plugin.param-registry-io", "plugin.param-registry-uicolor"}) {
    auto* plain = dynamic_cast<CAudioParamRegistry*>(root->findObject(name));
    ASSERT_NE(plain, nullptr) << name;
    // Only the main registry is a master.
    EXPECT_FALSE(plain->isMaster());
  }
}

TEST_F(EmberlineMasterRegistryTest, FactoryProgramSixSetsTheShippedValuesAndItsTriode) {
  // Loads factory program 6 through serialised bytes rather than activating it directly.
  ASSERT_FALSE(roundTrip(true, 6));
  EXPECT_EQ(value(kModel), 6.0);
  EXPECT_EQ(constant("mu"), 103.44);
  EXPECT_EQ(constant("Vbias"), 180.0);
  EXPECT_EQ(constant("mult"), 0.5895219770654915);
  EXPECT_EQ(param(std::string(kKoren) + "mode-name").stringValue(0, 0), "7250");
  // em-gain stores linear gains: +24 dB ≈ 15.85 on element 0 and −24 dB ≈ 0.0631 on element 1. The
  // voltage of −3 dB ≈ 0.708.
  EXPECT_NEAR(value(kEmGain, 0), std::pow(10.0, 24.0 / 20), 1e-12);
  EXPECT_NEAR(value(kEmGain, 1), std::pow(10.0, -24.0 / 20), 1e-12);
  EXPECT_NEAR(value("plugin.modMain.modEmberline.voltage"), std::pow(10.0, -3.0 / 20), 1e-12);
  EXPECT_EQ(value("plugin.modMain.oversampling"), 2.0);
  EXPECT_EQ(param(kPresetName).stringValue(0, 0), "Warm Round Bass");
}

TEST_F(EmberlineMasterRegistryTest, FactoryIndexEightIsRefused) {
  CWriteSeqBuffer out;
  // Index 8 equals the factory bank's size, so it is one past the last program.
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
  // Slot 6 is the last of the seven stored triodes.
  const double lastMu = constant("mu");
  ASSERT_FALSE(param(kModel).setValue(0, 0, 1.0, nullptr));
  const double secondMu = constant("mu");
  EXPECT_NE(secondMu, lastMu);
  EXPECT_EQ(param(std::string(kKoren) + "mode-name").stringValue(0, 0), "12AT7");
  for (double slot : {7.0, 9.0, 12.0}) {
    // Resetting to slot 1 first makes every slot an actual change, so a triode left over from the
    // previous slot cannot pass the check.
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
  // A single undo reverts the model, its triode and the preset name together.
  ASSERT_FALSE(history->undo());
  EXPECT_EQ(value(kModel), 0.0);
  EXPECT_EQ(constant("mu"), defaultMu);
  EXPECT_EQ(param(kPresetName).stringValue(0, 0), "Default");
}

TEST_F(EmberlineMasterRegistryTest, SavedBankRestoresEveryProgramBitExactly) {
  // Program p receives ROM preset 8−p, so program 1 holds preset 7 and program 7 holds preset 1.
  // Program 0 is left unchanged.
  for (std::int32_t program = 1; program < 8; ++program) {
    ASSERT_FALSE(master->setProgram(program));
    ASSERT_FALSE(master->activateRomPreset(8 - program));
  }
  // This sets element 1 in program 7, the program that is current after the loop.
  ASSERT_FALSE(param(kEmGain).setValue(0, 1, 2.0, nullptr));
  const std::vector<std::uint8_t> saved = sessionBankBytes();
  const double emGain = value(kEmGain, 1);

  // Changes the current program, its values and a name, so that the restore has something to undo.
  ASSERT_FALSE(master->setProgram(2));
  ASSERT_FALSE(master->masterReset());
  ASSERT_FALSE(master->renameProgram("Scratch", 0));
  CMemoryReaderStatic in(saved.data(), saved.size());
  ASSERT_FALSE(master->activateBank(in, true));
  // The restored bank applies the current program again, the one it held.
  ASSERT_FALSE(master->setProgram(7));
  EXPECT_EQ(value(kEmGain, 1), emGain);
  // Saving again must reproduce the bytes saved earlier exactly.
  EXPECT_EQ(sessionBankBytes(), saved);
}

// Only an edit the current preset would store marks it, and only once.
TEST_F(EmberlineMasterRegistryTest, FirstEditorEditAfterAPresetShowsUser) {
  ASSERT_FALSE(master->activateRomPreset(3));
  // The name parameter is kept as a reference so that its revision can be read after each edit.
  CAudioParam& name = param(kPresetName);
  // mu belongs to the koren registry, so editing it leaves the preset name alone.
  ASSERT_FALSE(master->markUserEdit(param(std::string(kKoren) + "mu"), 0));
  EXPECT_EQ(name.stringValue(0, 0), "Pleasant Grittyness");
  ASSERT_FALSE(master->markUserEdit(param(kEmGain), 0));
  EXPECT_EQ(name.stringValue(0, 0), "User");
  const std::uint64_t marked = name.revision();
  ASSERT_FALSE(master->markUserEdit(param(kModel), 0));
  // The repeated mark does not write the name again, so its revision stays the same.
  EXPECT_EQ(name.revision(), marked);
}

// Counts the registry's update events.
struct CUpdateCount : CAudioParamRegistry::CUpdateListener {
  void onRegistryUpdate(CAudioParamRegistry&) override { ++count; }
  int count = 0;
};

TEST_F(EmberlineMasterRegistryTest, ProgramsKeepTheirValuesTheirNamesAndTheirOwnUndoHistory) {
  CUpdateCount updates;
  master->addListener(updates);
  ASSERT_FALSE(master->activateRomPreset(1));
  ASSERT_FALSE(param(kEmGain).setValue(0, 0, 3.0, nullptr));
  ASSERT_FALSE(master->renameProgram("Mine", 0));
  // The bank keeps the "222l:" prefix, while the preset-name parameter shows the name without it.
  EXPECT_EQ(master->sessionBank().presets()[0].name(), "222l:Mine");
  EXPECT_EQ(presetName(), "Mine");
  const std::vector<std::string> firstHistory = historyNames();
  EXPECT_EQ(firstHistory, (std::vector<std::string>{"Undo history start", "ROM preset activate",
                                                    "Program name change"}));

  ASSERT_FALSE(master->setProgram(4));
  EXPECT_EQ(master->getProgram(), 4);
  EXPECT_EQ(presetName(), "Swishy Saturation");
  // A program that has not been visited starts with a history of its own.
  EXPECT_EQ(historyNames(), std::vector<std::string>{"Undo history start"});
  ASSERT_FALSE(master->activateRomPreset(2));

  ASSERT_FALSE(master->setProgram(0));
  // Returning to program 0 brings back its value, its name and its whole history.
  EXPECT_EQ(value(kEmGain), 3.0);
  EXPECT_EQ(presetName(), "Mine");
  EXPECT_EQ(historyNames(), firstHistory);
  ASSERT_FALSE(master->setProgram(4));
  EXPECT_EQ(presetName(), "Vintage Brightness");
  EXPECT_EQ(historyNames().back(), "ROM preset activate");

  // Ignored: the current program, a negative index, past the bank.
  for (std::int32_t index : {4, -1, 8}) ASSERT_FALSE(master->setProgram(index));
  EXPECT_EQ(master->getProgram(), 4);
  ASSERT_FALSE(master->activateRomPreset(8));
  EXPECT_EQ(updates.count, 6);
  master->removeListener(updates);
}

TEST_F(EmberlineMasterRegistryTest, MasterResetIsOneUndoStepBackToTheDefaults) {
  ASSERT_FALSE(master->activateRomPreset(6));
  ASSERT_FALSE(master->masterReset());
  EXPECT_EQ(value(kModel), 0.0);
  EXPECT_EQ(value(kEmGain, 0), 1.0);
  EXPECT_EQ(presetName(), "Default");
  EXPECT_EQ(historyNames().back(), "Master reset");
  // The model's default selects its triode again.
  EXPECT_NE(constant("mu"), 103.44);
  ASSERT_FALSE(history->undo());
  EXPECT_EQ(value(kModel), 6.0);
  EXPECT_EQ(constant("mu"), 103.44);
  EXPECT_EQ(presetName(), "Warm Round Bass");
}

TEST_F(EmberlineMasterRegistryTest, BankRestoreCopiesWhatFitsAndAppliesTheCurrentProgram) {
  // Slot 5 is given a copy of preset 6 under a new name, and a ninth preset is added, one more
  // than the session bank holds.
  CAudioPresetBank longer = master->factoryBank();
  longer.presets()[5] = longer.presets()[6];
  longer.presets()[5].setName("222l:Copied");
  longer.addPreset(longer.presets()[0]);
  // Program 5 is made current, so the restore applies the copied preset.
  ASSERT_FALSE(master->setProgram(5));
  ASSERT_FALSE(activateBank(longer));
  // Only the first eight presets are taken.
  EXPECT_EQ(master->sessionBank().size(), 8u);
  EXPECT_EQ(master->sessionBank().presets()[5].name(), "222l:Copied");
  EXPECT_EQ(presetName(), "Copied");
  EXPECT_EQ(value(kModel), 6.0);

  // A shorter bank leaves the current program, and its values, alone.
  CUpdateCount updates;
  master->addListener(updates);
  CAudioPresetBank shorter("Short");
  // A one-preset bank fills slot 0 only, which is not the current program 5.
  shorter.addPreset(master->factoryBank().presets()[3]);
  ASSERT_FALSE(activateBank(shorter));
  EXPECT_EQ(master->sessionBank().presets()[0].name(), "222l:Pleasant Grittyness");
  EXPECT_EQ(presetName(), "Copied");
  // Even this restore, which leaves the current program alone, sends exactly one update.
  EXPECT_EQ(updates.count, 1);
  master->removeListener(updates);
}

TEST_F(EmberlineMasterRegistryTest, RefusedBankChangesNothing) {
  // Programs 0 and 3 differ from the factory's, so a copy would show.
  ASSERT_FALSE(master->activateRomPreset(5));
  ASSERT_FALSE(master->setProgram(3));
  ASSERT_FALSE(master->renameProgram("Kept", 0));
  ASSERT_FALSE(param(kEmGain).setValue(0, 0, 2.0, nullptr));
  const CAudioPresetBank before = master->sessionBank();

  CAudioPresetBank foreign = master->factoryBank();
  // Four ways to be refused: a name prefix from another registry, a record three bytes short, a
  // misspelled key, and a bank one byte short.
  foreign.presets()[7].setName("QLKR:7250");
  CAudioPresetBank damaged = master->factoryBank();
  std::vector<std::uint8_t> record = *damaged.presets()[2].entry("oversampling");
  record.resize(record.size() - 3);
  damaged.presets()[2].setEntry("oversampling", record);
  // The key names no parameter, though its record names a known definition.
  CAudioPresetBank unknownKey = master->factoryBank();
  unknownKey.presets()[3].setEntry("modOuTGain.gain",
                                   *unknownKey.presets()[3].entry("modOutGain.gain"));
  EXPECT_TRUE(activateBank(unknownKey));
  CErrorPtr error = activateBank(foreign);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.");
  EXPECT_TRUE(activateBank(damaged));
  CWriteSeqBuffer out;
  ASSERT_FALSE(master->factoryBank().write(out));
  std::vector<std::uint8_t> truncated = bytesOf(out);
  truncated.pop_back();
  CMemoryReaderStatic in(truncated.data(), truncated.size());
  EXPECT_TRUE(master->activateBank(in, true));

  // After all the refusals, the values, the program, the bank and the name must be exactly as they
  // were.
  EXPECT_EQ(value(kEmGain, 0), 2.0);
  EXPECT_EQ(master->getProgram(), 3);
  EXPECT_EQ(master->sessionBank(), before);
  EXPECT_EQ(presetName(), "Kept");
}

// Persistent values belong to the instance: a saved bank carries the current
// one in every program, and only a host restore applies it.
TEST_F(EmberlineMasterRegistryTest, SavedBankSpreadsPersistentValuesIntoEveryProgram) {
  CAudioParam& keep = persistentParam();
  // Set to 7 in program 0, then to 4 in program 2.
  ASSERT_FALSE(keep.setValue(0, 0, 7.0, nullptr));
  ASSERT_FALSE(master->setProgram(2));
  ASSERT_FALSE(keep.setValue(0, 0, 4.0, nullptr));
  CWriteSeqBuffer out;
  ASSERT_FALSE(master->acquireBank(false, out));
  const std::vector<std::uint8_t> bytes = bytesOf(out);
  CMemoryReaderStatic in(bytes.data(), bytes.size());
  CAudioPresetBank saved;
  ASSERT_FALSE(saved.read(in));
  for (const CAudioPreset& program : saved.presets()) {
    ASSERT_NE(program.entry("keep"), nullptr) << program.name();
    // Every program in the saved bank carries 4, the current value, not the value in force when
    // that program was last active.
    EXPECT_EQ(*program.entry("keep"), *saved.presets()[2].entry("keep")) << program.name();
  }
  ASSERT_FALSE(master->activateRomPreset(0));
  ASSERT_FALSE(master->setProgram(0));
  // Neither a ROM preset nor a program change touches the persistent value.
  EXPECT_EQ(keep.value(0, 0), 4.0);
  ASSERT_FALSE(keep.setValue(0, 0, 9.0, nullptr));
  CMemoryReaderStatic again(bytes.data(), bytes.size());
  ASSERT_FALSE(master->activateBank(again, true));
  // Only the bank restore brings back the saved 4, replacing 9.
  EXPECT_EQ(keep.value(0, 0), 4.0);

  // Persistent values are not a preset's, so editing one is no user edit.
  ASSERT_FALSE(master->markUserEdit(keep, 0));
  EXPECT_EQ(presetName(), "Default");

  CWriteSeqBuffer rest;
  // The I/O registry is not a master, so it refuses to give out a bank.
  CErrorPtr error = dynamic_cast<CAudioParamRegistry*>(root->findObject("plugin.param-registry-io"))
                        ->acquireBank(false, rest);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioParamRegistry_acquireBank_NonMasterRegistry Acquiring bank in a "
            "non-master registry is an error.");
}

// The default preset is a declared item holding a preset block; one that an
// older release kept as a generic data block still loads, and storing the
// default writes a preset block again.
TEST_F(EmberlineMasterRegistryTest, DefaultPresetReplacesTheFirstProgram) {
  for (const char* item :
       {"master-default", "legacy-default", "foreign-default", "hostile-default", "undeclared"}) {
    if (std::string_view(item) != "undeclared") {
      // "undeclared" is left out on purpose, so that storing to it fails.
      test::declareAppData(*CObject::sharedRoot(), item,
                           std::string("Emberline/") + item + "|AppDataLocal_" + item);
    }
  }
  CAudioPreset preset = master->factoryBank().presets()[6];
  preset.setName("222l:House sound");
  CWriteSeqBuffer out;
  ASSERT_FALSE(preset.write(out));
  const std::vector<std::uint8_t> record = bytesOf(out);
  CAppData* local = CApplication::instance()->appData("local");
  // The same preset bytes are stored under two block ids: the preset block id and "adat". Two
  // variants follow: one with a different name prefix, and one with voltage overwritten to 0.
  ASSERT_FALSE(local->writeItem("master-default", CAudioPreset::kBlockId, record));
  ASSERT_FALSE(local->writeItem("legacy-default", CLittleEndian::packChars("adat"), record));
  CAudioPreset foreign = preset;
  foreign.setName("QLKR:House sound");
  CWriteSeqBuffer foreignOut;
  ASSERT_FALSE(foreign.write(foreignOut));
  ASSERT_FALSE(local->writeItem("foreign-default", CAudioPreset::kBlockId, bytesOf(foreignOut)));
  CAudioPreset hostile = preset;
  ASSERT_TRUE(test::overwriteStoredValue(hostile, "modEmberline.voltage", 0, 0.0));
  CWriteSeqBuffer hostileOut;
  ASSERT_FALSE(hostile.write(hostileOut));
  ASSERT_FALSE(local->writeItem("hostile-default", CAudioPreset::kBlockId, bytesOf(hostileOut)));

  // Reads the first four bytes of the stored item, which the test compares against "adat" and
  // "aprs".
  const auto idOf = [&](const char* item) {
    std::ifstream in(std::filesystem::path(local->folder()) / item, std::ios::binary);
    char id[4] = {};
    in.read(id, sizeof id);
    return std::string(id, sizeof id);
  };
  for (const char* item :
       {"master-default", "legacy-default", "foreign-default", "hostile-default", "undeclared"}) {
    // A second master registry with the same id, built once per item, each naming that item as its
    // default preset.
    CDataNode node(CAudioParamRegistry::kTag, std::string("second-") + item);
    node.attr("hierarchy", "plugin.modMain")
        .attr("def-name-remap", "plugin=audio")
        .attr("is-master", "true")
        .attr("id", "222l")
        .attr("param-collector", "^param-collector")
        .attr("file", "FactoryROM.cbf")
        .attr("default-preset", item);
    auto& second = dynamic_cast<CAudioParamRegistry&>(build(node));
    // Only the first two items load. Foreign, hostile and undeclared defaults leave slot 0 as the
    // factory "Default".
    const bool loads =
        std::string_view(item) == "master-default" || std::string_view(item) == "legacy-default";
    EXPECT_EQ(second.hasDefaultPreset(), loads) << item;
    EXPECT_EQ(second.sessionBank().presets()[0].name(),
              loads ? "222l:House sound" : "222l:Default");
    EXPECT_EQ(second.factoryBank().presets()[0].name(), "222l:Default");
    if (std::string_view(item) == "legacy-default") {
      EXPECT_EQ(idOf(item), "adat");
      // Storing the default over the item rewrites its id from "adat" to "aprs".
      ASSERT_FALSE(second.storeDefaultPreset());
      EXPECT_EQ(idOf(item), "aprs");
    }
    if (std::string_view(item) == "undeclared") {
      CErrorPtr error = second.storeDefaultPreset();
      ASSERT_TRUE(error);
      EXPECT_EQ(error->message(),
                "@qlnstr_CAppDataItem_find_NotDeclared Application data item "
                "'undeclared' is not declared.");
    }
  }
}

// With `is-element-enum` every changed element selects a model, in order;
// without it only a change that starts at element 0 does.
TEST_F(EmberlineMasterRegistryTest, ElementEnumeratedRegistrySelectsPerElement) {
  CDataNode node(CAudioParamRegistry::kTag, "element-registry");
  node.attr("hierarchy", "plugin.modMain.modEmberline.koren-params")
      .attr("def-name-remap", "plugin=audio")
      .attr("id", "QLKR")
      .attr("is-enumerated", "true")
      .attr("is-element-enum", "true")
      .attr("is-global-param-storable", "true")
      .attr("store-name", "koren-presets")
      .attr("param-collector", "^param-collector");
  build(node);
  // A two-element selector whose values pick models from the element registry.
  CAudioParam& selector = localParam("selector", {{"is-single-element", "false"},
                                                  {"param-registry", "plugin.element-registry"},
                                                  {"def-values", "0, 0"}});
  const CAudioPresetBank models = koren->storedBank();
  // Loads a stored model's "mu" entry into a probe parameter bound to mu's definition, and returns
  // its value.
  const auto muOf = [&](std::size_t model) {
    CAudioParam probe;
    probe.bind(*param(std::string(kKoren) + "mu").definition(), nullptr);
    CMemoryReaderStatic in(models.presets()[model].entry("mu")->data(),
                           models.presets()[model].entry("mu")->size());
    EXPECT_FALSE(probe.load(in, -1, -1, false));
    return probe.value(0, 0);
  };
  const double both[] = {1.0, 3.0};
  // Elements are applied in order, so element 1's model 3 is the one that loads.
  ASSERT_FALSE(selector.setValues(0, 0, 2, both, nullptr));
  EXPECT_EQ(constant("mu"), muOf(3));
  // A change to element 1 alone still selects a model, because the registry is element-enumerated.
  ASSERT_FALSE(selector.setValue(0, 1, 2.0, nullptr));
  EXPECT_EQ(constant("mu"), muOf(2));
  // The models must differ, otherwise the equalities above would prove nothing.
  EXPECT_NE(muOf(1), muOf(3));
  EXPECT_NE(muOf(2), muOf(3));
}

}  // namespace
}  // namespace qln::test

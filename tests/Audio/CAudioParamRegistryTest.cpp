/*
 * Tests the parameter registry owned by the plugin object. It covers how init reads its attributes
 * and refuses broken remaps, and the default bank a master gets without a factory bank. It also
 * covers which parameters a captured preset holds, and how activating a preset loads entries,
 * resets the others, creates missing parameters and refuses damaged or foreign presets without
 * changing anything. Presets always go through their written bytes and a memory reader, so each
 * activation reads a full serialized preset.
 */
#include "Audio/CAudioParamRegistry.h"

#include <gtest/gtest.h>

#include "Audio/CAudioPreset.h"
#include "support/ParamFixture.h"

namespace qln::test {
namespace {

constexpr const char* kId = "TEST";

// A registry over "plugin" with the remap "plugin=audio", and parameters
// "plugin.<name>" of definitions "audio.<name>".
class CAudioParamRegistryTest : public ParamFixture {
 protected:
  // Merges the changes over the base attributes, builds a uniquely named registry node under the
  // "plugin" object, and returns the initialize result. It hands the registry out through out when
  // asked.
  CErrorPtr makeRegistry(const CAttrs& changes, CAudioParamRegistry** out = nullptr) {
    CAttrs attrs = with({{CAudioParamRegistry::kAttrHierarchy, "plugin"},
                         {CAudioParamRegistry::kAttrDefNameRemap, "plugin=audio"},
                         {CAudioParamRegistry::kAttrId, kId},
                         {CAudioParamRegistry::kAttrParamCollector, "plugin.param-collector"},
                         {CAudioParamRegistry::kAttrPresetNaming, "Test preset"}},
                        changes);
    CDataNode node(CAudioParamRegistry::kTag, "registry" + std::to_string(++made));
    for (const auto& [attr, value] : attrs) node.attr(attr, value);
    auto& created =
        dynamic_cast<CAudioParamRegistry&>(build(*instance->findObject("plugin"), node));
    if (out) *out = &created;
    return created.initialize();
  }

  // Turns an init error into an exception carrying its message, so tests that expect success can
  // use the registry directly.
  CAudioParamRegistry& registry(const CAttrs& changes = {}) {
    CAudioParamRegistry* created = nullptr;
    if (CErrorPtr error = makeRegistry(changes, &created)) {
      throw std::runtime_error(error->message());
    }
    return *created;
  }

  static std::vector<std::uint8_t> presetBytes(const CAudioPreset& preset) {
    CWriteSeqBuffer out;
    EXPECT_FALSE(preset.write(out));
    return bytesOf(out);
  }

  // Writes the preset and feeds its bytes to activatePreset, the same path a stored preset takes.
  static CErrorPtr activate(CAudioParamRegistry& target, const CAudioPreset& preset,
                            bool includePersistent = false, std::int32_t group = -1) {
    const std::vector<std::uint8_t> bytes = presetBytes(preset);
    CMemoryReaderStatic reader(bytes.data(), bytes.size());
    return target.activatePreset(reader, includePersistent, group);
  }

  // Counts the registries built so far; each node name takes the next number.
  int made = 0;
};

TEST_F(CAudioParamRegistryTest, InitReadsTheAttributes) {
  CAudioParamRegistry& plain =
      registry({{CAudioParamRegistry::kAttrDefNameRemap, "plugin=audio  a.b=c"},
                {CAudioParamRegistry::kAttrIsGlobalParamStorable, "true"},
                {CAudioParamRegistry::kAttrIsElementEnum, "true"}});
  // The hierarchy gains a trailing dot. The remap list splits on whitespace, so the double space
  // still gives two pairs.
  EXPECT_EQ(plain.hierarchy(), "plugin.");
  ASSERT_EQ(plain.remaps().size(), 2u);
  EXPECT_EQ(plain.remaps()[1].from, "a.b");
  EXPECT_EQ(plain.remaps()[1].to, "c");
  EXPECT_EQ(plain.id(), kId);
  // The collector attribute names an object path that resolves to the fixture's collector.
  EXPECT_EQ(plain.collector(), collector);
  EXPECT_TRUE(plain.isGlobalParamStorable());
  EXPECT_TRUE(plain.isElementEnum());
  // Attributes that are not given leave the registry non-master, with no undo history and no
  // preset name parameter.
  EXPECT_FALSE(plain.isMaster());
  EXPECT_EQ(plain.undo(), nullptr);
  EXPECT_EQ(plain.presetNameParam(), nullptr);
}

TEST_F(CAudioParamRegistryTest, RefusesRemapsThatAreNotPairs) {
  // A valid pair comes first, so the message names only the piece that fails: one with no equals
  // sign, two of them, or an empty side.
  for (const char* piece : {"plugin", "a=b=c", "=audio", "plugin="}) {
    CErrorPtr error =
        makeRegistry({{CAudioParamRegistry::kAttrDefNameRemap, std::string("x=y ") + piece}});
    ASSERT_TRUE(error) << piece;
    EXPECT_EQ(error->message(),
              std::string("@qlnstr_CAudioParamRegistry_init_InvalidRemap Invalid remapping "
                          "string '") +
                  piece + "' defined.");
  }
}

// Without a loadable factory bank the master starts silently with one
// default program in the Session Bank and an empty Factory ROM.
TEST_F(CAudioParamRegistryTest, MasterWithoutFactoryBankGetsADefaultProgram) {
  // An empty file name and one that does not exist both take the fallback path without an error.
  for (const char* file : {"", "no-such-bank.cbf"}) {
    CAudioParamRegistry& master = registry(
        {{CAudioParamRegistry::kAttrIsMaster, "true"}, {CAudioParamRegistry::kAttrFile, file}});
    const CAudioPresetBank session = master.sessionBank();
    EXPECT_EQ(session.name(), "Session Bank");
    ASSERT_EQ(session.size(), 1u);
    // The default program's name is the registry id, a colon and "Default".
    EXPECT_EQ(session.presets()[0].name(), "TEST:Default");
    EXPECT_EQ(master.factoryBank().name(), "Factory ROM");
    EXPECT_EQ(master.factoryBank().size(), 0u);
    EXPECT_EQ(master.getProgram(), 0);
    CWriteSeqBuffer out;
    // With true as the first argument, index 0 fails with an index error, although the session
    // bank holds one preset.
    CErrorPtr error = master.acquirePreset(true, 0, -1, out);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(),
              "@qlnstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index 0 "
              "specified.");
    // Program 1 lies past the single program: setProgram returns no error, and the program stays
    // 0.
    EXPECT_FALSE(master.setProgram(1));
    EXPECT_EQ(master.getProgram(), 0);
  }
}

TEST_F(CAudioParamRegistryTest, CapturesStorableParamsAndNamesThePreset) {
  // The parameters cover the flag cases. gain is storable by default, keep is persistent only,
  // scratch is neither, shared is global only, and name is a string parameter.
  CAudioParam& gain = param("gain", floatParamAttrs());
  param("keep", with(floatParamAttrs(), {{CAudioParamDef::kAttrIsStorable, "false"},
                                         {CAudioParamDef::kAttrIsPersistent, "true"}}));
  param("scratch", with(floatParamAttrs(), {{CAudioParamDef::kAttrIsStorable, "false"}}));
  param("shared", with(floatParamAttrs(), {{CAudioParamDef::kAttrIsStorable, "false"},
                                           {CAudioParamDef::kAttrIsGlobal, "true"}}));
  param("name", stringParamAttrs());
  ASSERT_FALSE(gain.setValue(0, 0, 7.0, nullptr));

  CAudioParamRegistry& plain =
      registry({{CAudioParamRegistry::kAttrPresetNameParam, "plugin.name"}});
  CAudioPreset preset;
  ASSERT_FALSE(plain.capturePreset(preset, -1));
  EXPECT_EQ(preset.name(), "TEST:Default");
  std::vector<std::string> keys;
  for (const auto& entry : preset.entries()) keys.push_back(entry.first);
  // Storable and persistent parameters are captured but scratch and shared are not. The gain entry
  // is the parameter's own record.
  EXPECT_EQ(keys, (std::vector<std::string>{"gain", "keep", "name"}));
  EXPECT_EQ(*preset.entry("gain"), recordOf(gain));

  CAudioParamRegistry& global =
      registry({{CAudioParamRegistry::kAttrIsGlobalParamStorable, "true"}});
  ASSERT_FALSE(global.capturePreset(preset, -1));
  // Without a preset name parameter, the name is only the id and a colon. With the global flag on,
  // the global non-storable parameter is captured too.
  EXPECT_EQ(preset.name(), "TEST:");
  EXPECT_TRUE(preset.entry("shared"));
  EXPECT_FALSE(preset.entry("scratch"));
}

TEST_F(CAudioParamRegistryTest, ActivatingLoadsEntriesResetsTheRestAndNamesIt) {
  CAudioParam& gain = param("gain", floatParamAttrs());
  CAudioParam& level = param("level", floatParamAttrs());
  CAudioParam& keep =
      param("keep", with(floatParamAttrs(), {{CAudioParamDef::kAttrIsStorable, "false"},
                                             {CAudioParamDef::kAttrIsPersistent, "true"}}));
  CAudioParam& name = param("name", stringParamAttrs());
  CAudioParamRegistry& plain =
      registry({{CAudioParamRegistry::kAttrPresetNameParam, "plugin.name"}});
  ASSERT_FALSE(gain.setValue(0, 0, 7.0, nullptr));
  ASSERT_FALSE(keep.setValue(0, 0, 9.0, nullptr));
  CAudioPreset saved;
  ASSERT_FALSE(plain.capturePreset(saved, -1));
  saved.setName("TEST:Saved");
  // Holds only gain at 7 and keep at 9, so level has no entry.
  CAudioPreset onlyGain("TEST:Only gain");
  onlyGain.setEntry("gain", *saved.entry("gain"));
  onlyGain.setEntry("keep", *saved.entry("keep"));

  ASSERT_FALSE(gain.setValue(0, 0, 2.0, nullptr));
  ASSERT_FALSE(level.setValue(0, 0, 3.0, nullptr));
  ASSERT_FALSE(keep.setValue(0, 0, 4.0, nullptr));
  // Activation runs with includePersistent at its default of false.
  ASSERT_FALSE(activate(plain, onlyGain));
  EXPECT_EQ(gain.value(0, 0), 7.0);
  // Level has no entry in the preset and goes back to its default of 1.0.
  EXPECT_EQ(level.value(0, 0), 1.0);
  // Persistent values change only on a host state restore.
  EXPECT_EQ(keep.value(0, 0), 4.0);
  // The preset name parameter takes the part of the preset name after the id and colon.
  EXPECT_EQ(name.stringValue(0, 0), "Only gain");
  // Activation does not count as a preset load in the collector.
  EXPECT_EQ(collector->presetLoads(), 0);

  // With includePersistent set, keep takes its stored 9.
  ASSERT_FALSE(activate(plain, onlyGain, true));
  EXPECT_EQ(keep.value(0, 0), 9.0);
}

TEST_F(CAudioParamRegistryTest, ActivatingCreatesParamsThePresetNames) {
  CAudioParam& gain = param("gain", floatParamAttrs());
  CAudioParamRegistry& plain = registry();
  CAudioPreset saved;
  ASSERT_FALSE(plain.capturePreset(saved, -1));
  // A parameter outside the collector, bound to the "late" definition, supplies a record for a key
  // that no registered parameter has.
  CAudioParam unlisted;
  unlisted.bind(definition("late", floatParamAttrs()), nullptr);
  ASSERT_FALSE(unlisted.setValue(0, 0, 6.0, nullptr));
  saved.setEntry("late", recordOf(unlisted));
  ASSERT_FALSE(activate(plain, saved));
  // Activation created the parameter under the registry hierarchy, with the value from the record.
  CAudioParam* created = collector->existingParam("plugin.late");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->value(0, 0), 6.0);
  // Gain was captured at its default, so it stays 1.0.
  EXPECT_EQ(gain.value(0, 0), 1.0);
}

// A refused record leaves every parameter as it was, also those whose
// entries come before the damaged one.
TEST_F(CAudioParamRegistryTest, RefusedPresetChangesNothing) {
  CAudioParam& gain = param("gain", floatParamAttrs());
  CAudioParam& level = param("level", floatParamAttrs());
  CAudioParamRegistry& plain = registry();
  ASSERT_FALSE(gain.setValue(0, 0, 7.0, nullptr));
  CAudioPreset saved;
  ASSERT_FALSE(plain.capturePreset(saved, -1));
  ASSERT_FALSE(gain.setValue(0, 0, 5.0, nullptr));
  ASSERT_FALSE(level.setValue(0, 0, 3.0, nullptr));

  CAudioPreset truncatedEntry = saved;
  std::vector<std::uint8_t> damaged = *saved.entry("gain");
  damaged.pop_back();
  // The "z" keys come last among the entries, which rbegin below uses to name the failing case.
  // Gain's entry therefore comes before the damaged one.
  truncatedEntry.setEntry("zgain", damaged);
  CAudioPreset unknown = saved;
  // A record naming a definition that does not exist.
  unknown.setEntry("zz", RecordBytes().str("audio.nothing").u32(0).bytes);
  CAudioPreset foreign = saved;
  // A different id and a name without an id prefix are both refused as incompatible.
  foreign.setName("OTHER:Saved");
  CAudioPreset unnamed = saved;
  unnamed.setName("Saved");

  const std::vector<std::uint8_t> whole = presetBytes(saved);
  // The whole preset minus its last byte must fail to read.
  const std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 1);
  CMemoryReaderStatic reader(cut.data(), cut.size());
  EXPECT_TRUE(plain.activatePreset(reader, false, -1));
  for (const CAudioPreset* refused : {&truncatedEntry, &unknown}) {
    EXPECT_TRUE(activate(plain, *refused)) << refused->entries().rbegin()->first;
  }
  for (const CAudioPreset* refused : {&foreign, &unnamed}) {
    CErrorPtr error = activate(plain, *refused);
    ASSERT_TRUE(error) << refused->name();
    EXPECT_EQ(error->message(),
              "@qlnstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");
  }
  // No refused activation applied gain's saved 7, reset level, created the damaged entry's
  // parameter or counted a load.
  EXPECT_EQ(gain.value(0, 0), 5.0);
  EXPECT_EQ(level.value(0, 0), 3.0);
  EXPECT_EQ(collector->existingParam("plugin.zgain"), nullptr);
  EXPECT_EQ(collector->presetLoads(), 0);
}

}  // namespace
}  // namespace qln::test

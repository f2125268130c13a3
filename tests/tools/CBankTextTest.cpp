/*
 * Tests the bank compiler against the product's real parameter definitions. Text presets become
 * preset entries whose values pass through each definition's converters. Bad text is refused with
 * a specific message while the target bank stays untouched, and the embedded factory bank prints
 * back in display units. The fixture loads every embedded resource into the definitions before
 * starting them, and its entry helper reads a stored record back through the layout its definition
 * declares.
 */
#include "CBankText.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPresetBank.h"
#include "CBankDefinitions.h"
#include "Core/CLittleEndian.h"
#include "Core/CMemoryReaderStatic.h"
#include "EmberlineResources.h"
#include "support/LogCapture.h"

namespace qln::test {
namespace {

// The bank compiler on the product's own compiled definitions and stored
// lists, taken from the module's embedded resources.
class CBankTextTest : public ::testing::Test {
 protected:
  CBankTextTest() {
    // The directory ends at the first entry with a null blob; each blob is a 32-bit little-endian
    // size followed by that many bytes.
    for (const CResourceEntry* entry = emberlineResourceDirectory(); entry->blob; ++entry) {
      const std::uint32_t size = CLittleEndian::loadU32(entry->blob);
      const std::uint8_t* bytes = entry->blob + CLittleEndian::kU32Bytes;
      definitions.addResource(entry->name, std::vector<std::uint8_t>(bytes, bytes + size));
    }
    // Started only after every resource has been added.
    CErrorPtr error = definitions.start();
    // Google Test builds the streamed message only on failure, so error is non-null when message()
    // is called.
    EXPECT_FALSE(error) << error->message();
  }

  // Entry `key` of `preset`, read back with its definition's layout.
  CAudioParamStorage entry(const CAudioPreset& preset, std::string_view key) {
    const std::vector<std::uint8_t>* record = preset.entry(key);
    EXPECT_NE(record, nullptr) << key;
    std::string path;
    EXPECT_FALSE(CAudioPreset::readEntryPath(*record, path));
    const CAudioParamDef* definition = nullptr;
    EXPECT_FALSE(definitions.find(path, definition)) << path;
    const CAudioParamInfo& info = definition->info();
    CAudioParamStorage storage;
    // The storage takes the definition's element size, data type and group and element shape
    // before the record is decoded into it.
    storage.setLayout(info.elementSize, info.dataType, info.isSingleGroup, info.isSingleElement);
    EXPECT_FALSE(CAudioPreset::readEntry(*record, path, storage));
    return storage;
  }

  test::LogCapture log;
  CBankDefinitions definitions;
};

// Converts decibels to a linear factor: dB(-24) is 10^-1.2, about 0.0631, and dB(0) is 1.
double dB(double decibels) {
  return std::pow(10.0, decibels / 20.0);
}

TEST_F(CBankTextTest, ValuesGoThroughTheirDefinitionsConverters) {
  // Keys are relative to the bank's definitions prefix; em-gain takes two comma-separated values,
  // and the value marked real="true" is expected back unchanged.
  const char* text = R"(<bank name="B" definitions="audio.modMain.">
      <preset name="222l:T">
        <float key="modEmberline.em-gain">13.29, -24</float>
        <float key="oversampling">3</float>
        <float key="modEmberline.koren-params.mult" real="true">0.8501586931874368</float>
        <string key="preset-name">A, b; c</string>
      </preset>
    </bank>)";
  CAudioPresetBank bank;
  CErrorPtr error = CBankText::compile(text, "test", definitions, bank);
  ASSERT_FALSE(error) << error->message();
  ASSERT_EQ(bank.size(), 1u);
  EXPECT_EQ(bank.name(), "B");
  const CAudioPreset& preset = bank.presets()[0];
  EXPECT_EQ(preset.name(), "222l:T");
  // Four entries: each of the four elements in the preset yields exactly one.
  ASSERT_EQ(preset.entries().size(), 4u);

  std::string path;
  ASSERT_FALSE(CAudioPreset::readEntryPath(*preset.entry("oversampling"), path));
  EXPECT_EQ(path, "audio.modMain.oversampling");
  const CAudioParamStorage emphasis = entry(preset, "modEmberline.em-gain");
  EXPECT_EQ(emphasis.groupCount(), 1);
  ASSERT_EQ(emphasis.elementCount(0), 2);
  // Converted values come back within 1e-12 of the dB factor; unconverted ones are compared
  // exactly.
  EXPECT_NEAR(emphasis.value(0, 0, 0), dB(13.29), 1e-12);
  EXPECT_NEAR(emphasis.value(0, 1, 0), dB(-24.0), 1e-12);
  EXPECT_EQ(entry(preset, "oversampling").value(0, 0, 0), 3.0);
  EXPECT_EQ(entry(preset, "modEmberline.koren-params.mult").value(0, 0, 0), 0.8501586931874368);
  const CAudioParamStorage name = entry(preset, "preset-name");
  // A string entry stores an index into the storage's string table as its value.
  const std::string* stored = name.data().stringAt(static_cast<std::int32_t>(name.value(0, 0, 0)));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(*stored, "A, b; c");
}

TEST_F(CBankTextTest, BadTextIsRefusedAndTheBankKept) {
  struct Case {
    const char* text;
    const char* message;
  };
  // One case per refusal, from malformed XML through duplicate keys, unknown definitions,
  // non-numbers and out-of-range values to a data type mismatch; a trailing comma leaves an empty
  // second value, reported as ''.
  const Case cases[] = {
      {"<bank>",
       "@qlnstr_CBankText_compile_Syntax Bank text 'test' is not well-formed XML: "
       "Start-end tags mismatch at offset 5."},
      {"<presets/>",
       "@qlnstr_CBankText_compile_Root Bank text 'test' must have one root "
       "element <bank>."},
      {"<bank><preset name='p'><int key='a'>1</int></preset></bank>",
       "@qlnstr_CBankText_compile_Element Unexpected element <int> in bank text 'test'."},
      {"<bank><preset name='p'><float>1</float></preset></bank>",
       "@qlnstr_CBankText_compile_Key Preset 'p' has an entry without a key, or a key twice."},
      {"<bank definitions='audio.modMain.'><preset name='p'><float key='groupsel'>1</float>"
       "<float key='groupsel'>2</float></preset></bank>",
       "@qlnstr_CBankText_compile_Key Preset 'p' has an entry without a key, or a key twice."},
      {"<bank definitions='audio.modMain.'><preset name='p'><float key='nope'>1</float>"
       "</preset></bank>",
       "@qlnstr_CBankDefinitions_find_NoDefinition No parameter definition "
       "'audio.modMain.nope'."},
      {"<bank definitions='audio.modMain.'><preset name='p'><float key='modOutGain.gain'>1 dB"
       "</float></preset></bank>",
       "@qlnstr_CBankText_compile_Number Value '1 dB' of 'modOutGain.gain' in preset 'p' is not "
       "a number."},
      {"<bank definitions='audio.modMain.'><preset name='p'><float key='modOutGain.gain'>12.5"
       "</float></preset></bank>",
       "@qlnstr_CBankText_compile_Range Value '12.5' of 'modOutGain.gain' in preset 'p' is "
       "outside the parameter's range."},
      {"<bank definitions='audio.modMain.'><preset name='p'><float key='modEmberline.koren-"
       "params.mult' real='true'>2.5</float></preset></bank>",
       "@qlnstr_CBankText_compile_Range Value '2.5' of 'modEmberline.koren-params.mult' in "
       "preset 'p' is outside the parameter's range."},
      {"<bank definitions='audio.modMain.'><preset name='p'><float key='modEmberline.em-gain'>"
       "1,</float></preset></bank>",
       "@qlnstr_CBankText_compile_Number Value '' of 'modEmberline.em-gain' in preset 'p' is "
       "not a number."},
      {"<bank definitions='audio.modMain.'><preset name='p'><string key='oversampling'>2"
       "</string></preset></bank>",
       "@qlnstr_CBankText_compile_DataType Entry 'oversampling' in preset 'p' does not match "
       "its definition's data type."},
  };
  // A fresh bank per case, so one case's result cannot hide another's.
  for (const Case& c : cases) {
    CAudioPresetBank bank("Kept");
    CErrorPtr error = CBankText::compile(c.text, "test", definitions, bank);
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(error->message(), c.message);
    // The bank still equals a fresh one named Kept, so a failure adds nothing and renames nothing.
    EXPECT_EQ(bank, CAudioPresetBank("Kept"));
  }
}

// What `qlnbank print bank` shows for the embedded factory bank.
TEST_F(CBankTextTest, PrintsTheEmbeddedFactoryBankInDisplayUnits) {
  const CResourceMap::CResource* factory = CResourceMap::active()->find("FactoryROM.cbf");
  ASSERT_NE(factory, nullptr);
  CMemoryReaderStatic reader(factory->data, factory->size);
  CAudioPresetBank bank;
  ASSERT_FALSE(bank.readBlock(reader));
  std::string text;
  CErrorPtr error = CBankText::print(bank, definitions, text);
  ASSERT_FALSE(error) << error->message();
  // rfind at position 0 tests that the text begins with the bank line.
  EXPECT_EQ(text.rfind("Bank \"Bank\": 8 presets\n", 0), 0u);
  const std::string denseLows =
      "Preset \"222l:Dense Lows\"\n"
      "  bypass-enable: Off\n"
      "  groupsel: 0\n"
      "  instance-name: Emberline\n"
      "  modEmberline.current: -4.42 dB\n"
      "  modEmberline.em-gain: 13.29, 24.00 dB\n"
      "  modEmberline.eq-gain: 2.53, 2.77 dB\n"
      "  modEmberline.koren-model: 5842\n"
      "  modEmberline.mode: Omni\n"
      "  modEmberline.voltage: -5.26 dB\n"
      "  modOutGain.gain: -1.15 dB\n"
      "  oversampling: 2X\n"
      "  preset-name: Dense Lows\n";
  // Only this preset's block is checked, wherever it appears in the text.
  EXPECT_NE(text.find(denseLows), std::string::npos) << text;
}

}  // namespace
}  // namespace qln::test

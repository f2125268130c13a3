/*
 * Reads the embedded factory bank and the triode-model store and checks every preset against the
 * tables below. The fixture finds each parameter's definition in the application's shared object
 * and gives a storage the layout that definition declares. It then decodes a preset entry into
 * that storage and checks the path the record names. The tests compare the decoded values
 * directly, show them through the definition's first converter in precise mode, or look them up in
 * the storage's string table. kPrograms and kModels list the presets in the order the banks hold
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CMemoryReaderStatic.h"
#include "support/EmberlineAppFixture.h"

namespace qln::test {
namespace {

// The embedded factory bank and triode-model store, read with the preset
// records and checked against the factory and model tables.
class EmberlineFactoryBankTest : public EmberlineAppFixture {
 protected:
  // A missing or wrongly typed definition is recorded as a failure and yields null.
  const CAudioParamDef* definition(std::string_view path) {
    CObject* found = CApplication::instance()->sharedObject()->findObject(path);
    const auto* parameter = dynamic_cast<const CAudioParamDef*>(found);
    EXPECT_NE(parameter, nullptr) << path;
    return parameter;
  }

  // Entry `key` of `preset` as its definition reads it.
  CAudioParamStorage entry(const CAudioPreset& preset, std::string_view key,
                           std::string_view prefix) {
    const std::vector<std::uint8_t>* record = preset.entry(key);
    EXPECT_NE(record, nullptr) << preset.name() << " " << key;
    const CAudioParamInfo& info = definition(std::string(prefix) + std::string(key))->info();
    CAudioParamStorage storage;
    // The storage takes the definition's element size, data type and single-group and
    // single-element flags before readEntry fills it.
    storage.setLayout(info.elementSize, info.dataType, info.isSingleGroup, info.isSingleElement);
    std::string path;
    EXPECT_FALSE(CAudioPreset::readEntry(*record, path, storage));
    // The record carries its own parameter path, which must equal the prefix followed by the key.
    EXPECT_EQ(path, std::string(prefix) + std::string(key));
    return storage;
  }

  std::string text(const CAudioParamStorage& storage, std::string_view path, std::int32_t k) {
    const CAudioParamInfo& info = definition(path)->info();
    std::string shown;
    // Converts element k of group 0 with element 0's converter, in precise display mode.
    info.elements[0].converter->valueToText(shown, info, 0, storage.value(0, k, 0), nullptr,
                                            CAudioParamConverter::kDisplayPrecise);
    return shown;
  }

  std::string string(const CAudioParamStorage& storage) {
    const std::string* held =
        storage.data().stringAt(static_cast<std::int32_t>(storage.value(0, 0, 0)));
    return held ? *held : std::string("<none>");
  }
};

constexpr const char* kMain = "audio.modMain.";

struct CProgram {
  const char* name;
  int model;
  // voltage, current, em-gain low/high, eq-gain low/high, output gain: dB.
  const char* gains[7];
};

// The rows are in bank order: preset p of the factory bank is checked against row p.
const CProgram kPrograms[] = {
    {"Default", 0, {"-6.00", "-6.00", "0.00", "0.00", "0.00", "0.00", "0.00"}},
    {"Dense Lows", 0, {"-5.26", "-4.42", "13.29", "24.00", "2.53", "2.77", "-1.15"}},
    {"Vintage Brightness", 3, {"-1.31", "-6.93", "-16.25", "19.41", "0.81", "3.30", "0.00"}},
    {"Pleasant Grittyness", 2, {"-4.52", "-3.47", "24.00", "-17.11", "2.49", "2.77", "-1.01"}},
    {"Swishy Saturation", 3, {"-8.01", "-4.01", "-20.31", "20.75", "3.80", "3.83", "-2.21"}},
    {"Solidify", 0, {"-6.00", "-5.97", "24.00", "11.86", "2.17", "2.46", "-0.94"}},
    {"Warm Round Bass", 6, {"-3.00", "-7.97", "24.00", "-24.00", "1.05", "1.04", "1.95"}},
    {"Crispy Highs", 5, {"-5.96", "-4.00", "-10.04", "16.04", "0.00", "2.96", "-1.52"}},
};

TEST_F(EmberlineFactoryBankTest, FactoryBankHoldsTheEightProgramsInDisplayUnits) {
  ASSERT_FALSE(initError) << initError->message();
  const CResourceMap::CResource* factory = CResourceMap::active()->find("FactoryROM.cbf");
  ASSERT_NE(factory, nullptr);
  CMemoryReaderStatic reader(factory->data, factory->size);
  CAudioPresetBank bank;
  ASSERT_FALSE(bank.readBlock(reader));
  EXPECT_EQ(bank.name(), "Bank");
  ASSERT_EQ(bank.size(), std::size(kPrograms));

  for (std::size_t p = 0; p < bank.size(); ++p) {
    const CAudioPreset& preset = bank.presets()[p];
    const CProgram& program = kPrograms[p];
    SCOPED_TRACE(program.name);
    // Bank preset names carry a fixed prefix before the program name.
    EXPECT_EQ(preset.name(), std::string("222l:") + program.name);
    // The twelve entries are the two names, model, bypass, groupsel, mode, oversampling, voltage,
    // current, the two-element em-gain and eq-gain, and the output gain.
    EXPECT_EQ(preset.entries().size(), 12u);
    EXPECT_EQ(string(entry(preset, "preset-name", kMain)), program.name);
    EXPECT_EQ(string(entry(preset, "instance-name", kMain)), "Emberline");
    EXPECT_EQ(entry(preset, "modEmberline.koren-model", kMain).value(0, 0, 0), program.model);
    for (const char* zero : {"bypass-enable", "groupsel", "modEmberline.mode"}) {
      EXPECT_EQ(entry(preset, zero, kMain).value(0, 0, 0), 0.0) << zero;
    }
    // Every factory program is saved with oversampling at 2.
    EXPECT_EQ(entry(preset, "oversampling", kMain).value(0, 0, 0), 2.0);

    struct Shown {
      const char* key;
      std::int32_t element;
    };
    const Shown shown[] = {{"modEmberline.voltage", 0}, {"modEmberline.current", 0},
                           {"modEmberline.em-gain", 0}, {"modEmberline.em-gain", 1},
                           {"modEmberline.eq-gain", 0}, {"modEmberline.eq-gain", 1},
                           {"modOutGain.gain", 0}};
    // Row i of shown pairs with gains[i]; each two-element parameter takes two rows, one for each
    // element.
    for (std::size_t i = 0; i < std::size(shown); ++i) {
      const std::string path = std::string(kMain) + shown[i].key;
      const CAudioParamStorage storage = entry(preset, shown[i].key, kMain);
      EXPECT_EQ(text(storage, path, shown[i].element), program.gains[i]) << shown[i].key;
      // The stored factor is the one of the table's figure, not merely one
      // that rounds to it.
      EXPECT_NEAR(storage.value(0, shown[i].element, 0),
                  std::pow(10.0, std::stod(program.gains[i]) / 20.0), 1e-12)
          << shown[i].key;
    }
  }
}

struct CModel {
  const char* name;
  double constants[9];  // mu x kG1 kP kVB Imin Imax Vbias Vgain
  double mult;
};

// The nine constants and mult must equal the stored values exactly, not just within a tolerance.
const CModel kModels[] = {
    {"5842", {42.4, 2.21, 393, 629, 446, 0, 10, 80, 1.0}, 0.8501586931874368},
    {"12AT7", {58.5, 1.23, 659, 267, 1849, 0.5, 5.5, 180, 1.0}, 0.6215842477525224},
    {"6DJ8", {35.7, 1.35, 274, 305, 310, 0.5, 4, 150, 3.0}, 0.9193904748039812},
    {"12AX7", {100, 1.4, 1060, 600, 300, 0, 2, 160, 1.4}, 0.8770008211436348},
    {"12AX7A", {101.24, 1.267, 1002.9, 699.73, 300, 0, 2, 140, 1.1}, 0.8288959162731061},
    {"6550", {8.45, 1.247, 642.5, 48.92, 300, 0, 25, 56, 3.0}, 0.580096172522704},
    {"7250", {103.44, 1.245, 1515.4, 903.23, 99.2, 0, 4, 180, 1.3}, 0.5895219770654915},
};

TEST_F(EmberlineFactoryBankTest, ModelStoreHoldsTheSevenTriodeModelsExactly) {
  ASSERT_FALSE(initError) << initError->message();
  std::vector<std::uint8_t> content;
  ASSERT_FALSE(CApplication::instance()->appData("local")->readItem("koren-presets", content));
  CMemoryReaderStatic reader(content.data(), content.size());
  CAudioPresetBank bank;
  // The model store is read as a list rather than a block, and it carries an empty bank name.
  ASSERT_FALSE(bank.readList(reader));
  EXPECT_EQ(bank.name(), "");
  ASSERT_EQ(bank.size(), std::size(kModels));

  constexpr const char* kParams = "audio.modMain.modEmberline.koren-params.";
  const char* const keys[] = {"mu", "x", "kG1", "kP", "kVB", "Imin", "Imax", "Vbias", "Vgain"};
  for (std::size_t m = 0; m < bank.size(); ++m) {
    const CAudioPreset& preset = bank.presets()[m];
    SCOPED_TRACE(kModels[m].name);
    EXPECT_EQ(preset.name(), std::string("QLKR:") + kModels[m].name);
    // The eleven entries are the nine constants, mult and mode-name.
    EXPECT_EQ(preset.entries().size(), 11u);
    for (std::size_t c = 0; c < std::size(keys); ++c) {
      EXPECT_EQ(entry(preset, keys[c], kParams).value(0, 0, 0), kModels[m].constants[c]) << keys[c];
    }
    EXPECT_EQ(entry(preset, "mult", kParams).value(0, 0, 0), kModels[m].mult);
    const bool is12AX7A = std::string_view(kModels[m].name) == "12AX7A";
    // Only 12AX7A carries the mode name "12AX7"; every other model has "Default".
    EXPECT_EQ(string(entry(preset, "mode-name", kParams)), is12AX7A ? "12AX7" : "Default");
  }
}

}  // namespace
}  // namespace qln::test

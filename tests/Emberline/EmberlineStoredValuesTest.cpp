/*
 * Checks that stored parameter values are refused when they are not finite, lie outside their
 * range or fall between the whole steps of an enumeration. Each bad value is written into a
 * captured preset, serialised and activated. The test then compares the exact error text and a
 * byte snapshot of the registries, the session bank and the current program taken just before the
 * attempt. Further tests check that the range ends a host can reach still round-trip through saved
 * state, and that one bad constant in a user's triode-model store makes the shipped models stand.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/EmberlineAppFixture.h"
#include "support/StoredValues.h"
#include "support/TestWrapper.h"

namespace qln::test {
namespace {

// NaN and the infinities draw the NotFinite refusal in the table below, never the range one.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Copies the buffer into a plain vector so that two serialisations can be compared with ==.
std::vector<std::uint8_t> bytesOf(const CWriteSeqBuffer& buffer) {
  std::vector<std::uint8_t> bytes;
  buffer.copyTo(bytes);
  return bytes;
}

// One hostile stored value: the registry, the entry, the value's place in
// storage order, the value and the exact refusal.
struct CHostileValue {
  const char* registry;
  const char* key;
  // Element index within group 0, passed to overwriteStoredValue; the eq-gain entry uses 1 and its
  // message names element 1.
  std::size_t index;
  double value;
  // Compared with == against the whole error message, identifier prefix included.
  const char* message;
};

// The test later compares registry pointers with kMaster, so table entries must use these
// constants rather than equal strings.
constexpr const char* kMaster = "plugin.param-registry";
constexpr const char* kKoren = "plugin.param-registry-koren";

// For the oversampling enumeration, 2.5 lies inside 0..4 yet is refused as not a whole step, while
// ±1e308 are out of range; gains are linear factors, so 0 and -1 fail their lower bound.
const CHostileValue kHostileValues[] = {
    // Enumerations.
    {kMaster, "oversampling", 0, kNaN,
     "@qlnstr_CAudioParamInfo_checkStored_NotFinite Stored value nan of parameter 'oversampling' "
     "(group 0, element 0) is not a finite number."},
    {kMaster, "oversampling", 0, 1e308,
     "@qlnstr_CAudioParamInfo_checkStored_OutOfRange Stored value 1e+308 of parameter "
     "'oversampling' (group 0, element 0) is outside its range 0..4."},
    {kMaster, "oversampling", 0, -1e308,
     "@qlnstr_CAudioParamInfo_checkStored_OutOfRange Stored value -1e+308 of parameter "
     "'oversampling' (group 0, element 0) is outside its range 0..4."},
    {kMaster, "oversampling", 0, 2.5,
     "@qlnstr_CAudioParamInfo_checkStored_NotWhole Stored value 2.5 of parameter 'oversampling' "
     "(group 0, element 0) is not a whole step."},
    {kMaster, "bypass-enable", 0, kInf,
     "@qlnstr_CAudioParamInfo_checkStored_NotFinite Stored value inf of parameter "
     "'bypass-enable' (group 0, element 0) is not a finite number."},
    {kMaster, "modEmberline.mode", 0, 2.0,
     "@qlnstr_CAudioParamInfo_checkStored_OutOfRange Stored value 2 of parameter 'mode' (group "
     "0, element 0) is outside its range 0..1."},
    // Indices: a group, a stored triode model.
    {kMaster, "groupsel", 0, 8.0,
     "@qlnstr_CAudioParamInfo_checkStored_OutOfRange Stored value 8 of parameter 'groupsel' "
     "(group 0, element 0) is outside its range 0..7."},
    {kMaster, "modEmberline.koren-model", 0, -kInf,
     "@qlnstr_CAudioParamInfo_checkStored_NotFinite Stored value -inf of parameter "
     "'koren-model' (group 0, element 0) is not a finite number."},
    {kMaster, "modEmberline.koren-model", 0, 13.0,
     "@qlnstr_CAudioParamInfo_checkStored_OutOfRange Stored value 13 of parameter 'koren-model' "
     "(group 0, element 0) is outside its range 0..12."},
    // Gains, held as linear factors.
    {kMaster, "modEmberline.voltage", 0, 0.0,
     "@qlnstr_CAudioParamInfo_checkStored_OutOfRange Stored value 0 of parameter 'voltage' "
     "(group 0, element 0) is outside its range 0.251189..1."},
    {kMaster, "modEmberline.current", 0, kNaN,
     "@qlnstr_CAudioParamInfo_checkStored_NotFinite Stored value nan of parameter 'current' "
     "(group 0, element 0) is not a finite number."},
    {kMaster, "modEmberline.eq-gain", 1, 1e308,
     "@qlnstr_CAudioParamInfo_checkStored_OutOfRange Stored value 1e+308 of parameter 'eq-gain' "
     "(group 0, element 1) is outside its range 0.251189..3.98107."},
    {kMaster, "modEmberline.em-gain", 0, -1.0,
     "@qlnstr_CAudioParamInfo_checkStored_OutOfRange Stored value -1 of parameter 'em-gain' "
     "(group 0, element 0) is outside its range 0.0630957..15.8489."},
    {kMaster, "modOutGain.gain", 0, 1e308,
     "@qlnstr_CAudioParamInfo_checkStored_OutOfRange Stored value 1e+308 of parameter 'gain' "
     "(group 0, element 0) is outside its range 0.251189..3.98107."},
    {kMaster, "modOutGain.gain", 0, -1e308,
     "@qlnstr_CAudioParamInfo_checkStored_OutOfRange Stored value -1e+308 of parameter 'gain' "
     "(group 0, element 0) is outside its range 0.251189..3.98107."},
    // Plain real values: a triode constant in the triode-model registry.
    {kKoren, "mu", 0, 0.0,
     "@qlnstr_CAudioParamInfo_checkStored_OutOfRange Stored value 0 of parameter 'mu' (group 0, "
     "element 0) is outside its range 1..150."},
};

class EmberlineStoredValuesTest : public EmberlineWrapperFixture {
 protected:
  CAudioParamRegistry& registry(const char* path) {
    auto* found =
        dynamic_cast<CAudioParamRegistry*>(wrapper.pluginObject()->findObject(std::string(path)));
    EXPECT_NE(found, nullptr) << path;
    return *found;
  }
  // Captures the registry's current values; the call returns an error that is empty on success,
  // hence EXPECT_FALSE.
  CAudioPreset capture(const char* path) {
    CAudioPreset preset;
    EXPECT_FALSE(registry(path).capturePreset(preset, -1));
    return preset;
  }
  // Every registry's parameters, the banks and the current program.
  std::vector<std::vector<std::uint8_t>> everything() {
    // Four snapshots in fixed order: master preset bytes, triode-model preset bytes, session bank
    // bytes, then the program index cut to one byte; equal results mean nothing moved.
    std::vector<std::vector<std::uint8_t>> held;
    for (const char* path : {kMaster, kKoren}) {
      CWriteSeqBuffer out;
      EXPECT_FALSE(capture(path).write(out));
      held.push_back(bytesOf(out));
    }
    CWriteSeqBuffer bank;
    EXPECT_FALSE(registry(kMaster).sessionBank().write(bank));
    held.push_back(bytesOf(bank));
    held.push_back({static_cast<std::uint8_t>(registry(kMaster).getProgram())});
    return held;
  }
};

TEST_F(EmberlineStoredValuesTest, HostileValuesAreRefusedAndChangeNothing) {
  for (const CHostileValue& hostile : kHostileValues) {
    // Names key and value in any failure, since one loop runs all sixteen cases.
    SCOPED_TRACE(std::string(hostile.key) + " = " + std::to_string(hostile.value));
    CAudioPreset preset = capture(hostile.registry);
    // Only this local copy is edited, so the registry still holds what was captured.
    ASSERT_TRUE(overwriteStoredValue(preset, hostile.key, hostile.index, hostile.value));
    // Taken before activation, so anything a refused activation leaves half applied shows up in
    // the comparison below.
    const auto before = everything();

    CWriteSeqBuffer presetRecord;
    ASSERT_FALSE(preset.write(presetRecord));
    const std::vector<std::uint8_t> presetBytes = bytesOf(presetRecord);
    CMemoryReaderStatic presetReader(presetBytes.data(), presetBytes.size());
    CErrorPtr error = registry(hostile.registry).activatePreset(presetReader, true, -1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), hostile.message);
    EXPECT_EQ(everything(), before);

    // Pointer comparison: only master-registry entries are also tried through a bank, since the
    // session bank belongs to that registry.
    if (hostile.registry != kMaster) continue;
    // The same value in the current program of a bank.
    CAudioPresetBank bank = registry(kMaster).sessionBank();
    // The bad preset replaces the current program's slot in a local bank copy, so it is the one a
    // bank load would make live.
    bank.presets()[static_cast<std::size_t>(registry(kMaster).getProgram())] = preset;
    CWriteSeqBuffer bankRecord;
    ASSERT_FALSE(bank.write(bankRecord));
    const std::vector<std::uint8_t> bankBytes = bytesOf(bankRecord);
    CMemoryReaderStatic bankReader(bankBytes.data(), bankBytes.size());
    error = registry(kMaster).activateBank(bankReader, true);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), hostile.message);
    EXPECT_EQ(everything(), before);
  }
}

// The ends of every range, reached through the host's normalised values,
// still restore: the converters' own round trips are not refused.
TEST_F(EmberlineStoredValuesTest, RangeEndsFromTheHostRestore) {
  // Every host parameter goes to 0, then to 1, and each time the saved state must reload, so
  // values converted from the normalised ends pass the stored-value checks.
  for (const double normalized : {0.0, 1.0}) {
    for (CAudioExtParam* ext : wrapper.extParams()) ASSERT_FALSE(ext->setNormalized(normalized));
    CWriteSeqBuffer out;
    ASSERT_FALSE(wrapper.getState(out, true, false));
    const std::vector<std::uint8_t> chunk = bytesOf(out);
    ASSERT_FALSE(wrapper.setState(chunk.data(), chunk.size(), true, false));
  }
}

// A user's triode-model store is checked as a whole when an instance starts:
// one bad constant, and the shipped models stand.
class EmberlineUserModelStoreTest : public EmberlineAppFixture {};

TEST_F(EmberlineUserModelStoreTest, BadUserStoreIsReportedAndTheShippedModelsStand) {
  ASSERT_FALSE(initError) << initError->message();
  CAppData& store = *CApplication::instance()->appData("local");
  std::vector<std::uint8_t> shipped;
  ASSERT_FALSE(store.readEmbeddedItem("koren-presets", shipped));
  CMemoryReaderStatic reader(shipped.data(), shipped.size());
  CAudioPresetBank models;
  ASSERT_FALSE(models.readList(reader));
  // Only model 1 gets mu = 0, below 1..150; the other models stay valid, so a refusal shows the
  // store is judged as a whole.
  ASSERT_TRUE(overwriteStoredValue(models.presets()[1], "mu", 0, 0.0));
  CWriteSeqBuffer user;
  ASSERT_FALSE(models.writeList(user));
  // Saved under the same name as the user's item, so the next instance reads this copy when it
  // starts.
  ASSERT_FALSE(store.writeItem("koren-presets", bytesOf(user)));

  // Cleared so the count below only sees lines from this start-up.
  log.clear();
  CTestWrapper wrapper;
  ASSERT_FALSE(wrapper.init());
  EXPECT_EQ(log.count("Stored presets 'koren-presets' refused, the shipped ones are used: "
                      "@qlnstr_CAudioParamInfo_checkStored_OutOfRange Stored value 0 of "
                      "parameter 'mu' (group 0, element 0) is outside its range 1..150."),
            1u);
  CAudioParam* model =
      wrapper.paramCollector().existingParam("plugin.modMain.modEmberline.koren-model");
  // Selecting model 1 loads its constants; mu must read the shipped 58.5, not the 0 written to the
  // user store.
  ASSERT_FALSE(model->setValue(0, 0, 1.0, nullptr));
  // The shipped second model, 12AT7.
  EXPECT_EQ(wrapper.paramCollector()
                .existingParam("plugin.modMain.modEmberline.koren-params.mu")
                ->value(0, 0),
            58.5);
}

}  // namespace
}  // namespace qln::test

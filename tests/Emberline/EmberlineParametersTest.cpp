/*
 * Checks the parameter definitions that the started application holds under audio.modMain: which
 * ones are storable, the triode-model state names, and the ranges and defaults stored as real
 * values. The fixture starts the application. SetUp stops every test at once if that start
 * reported an error. info looks up each definition by its full path in the application's shared
 * object tree.
 */
#include <gtest/gtest.h>

#include "support/EmberlineAppFixture.h"

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "Audio/CAudioParamDef.h"
#include "Core/CApplication.h"
#include "EmberlineResources.h"
#include "support/LogCapture.h"
#include "support/TempPath.h"

namespace qln::test {
namespace {

// The effect's parameter definitions as the started application holds them.
class EmberlineParametersTest : public test::EmberlineAppFixture {
 protected:
  // gtest evaluates the streamed message only when the assertion fails, so initError->message()
  // runs only when initError is set.
  void SetUp() override { ASSERT_FALSE(initError) << initError->message(); }

  // Throws instead of returning null, so a missing path becomes a test error that names the path
  // rather than a crash on dereference.
  static const CAudioParamInfo& info(std::string_view path) {
    auto* def = dynamic_cast<CAudioParamDef*>(
        CApplication::instance()->sharedObject()->findObject(std::string(path)));
    if (!def) throw std::runtime_error("no parameter definition " + std::string(path));
    return def->info();
  }

  // Converts a decibel value to a linear gain, 10^(dB/20): decibels(-6) ≈ 0.501, decibels(0) = 1,
  // decibels(12) ≈ 3.98.
  static double decibels(double dB) { return std::pow(10.0, dB / 20.0); }
};

TEST_F(EmberlineParametersTest, StorableParametersAreExactlyTheFactoryBankEntries) {
  // Compared as a set, so order does not matter, but any storable parameter that is extra or
  // missing fails the test.
  const std::set<std::string> factoryEntries = {"bypass-enable",        "groupsel",
                                                "instance-name",        "modOutGain.gain",
                                                "modEmberline.current", "modEmberline.em-gain",
                                                "modEmberline.eq-gain", "modEmberline.koren-model",
                                                "modEmberline.mode",    "modEmberline.voltage",
                                                "oversampling",         "preset-name"};
  // Each full name loses this prefix by length, so "audio.modMain.oversampling" becomes
  // "oversampling".
  const std::string prefix = "audio.modMain.";
  std::set<std::string> storable;
  // Held in a std::function so the lambda can call itself. It walks the whole subtree depth-first,
  // which catches storable definitions nested at any depth.
  std::function<void(CObject&)> walk = [&](CObject& object) {
    if (auto* def = dynamic_cast<CAudioParamDef*>(&object); def && def->info().isStorable) {
      storable.insert(def->fullName().substr(prefix.size()));
    }
    for (const CObjectPtr& child : object.children()) walk(*child);
  };
  walk(*CApplication::instance()->sharedObject()->findObject("audio.modMain"));
  EXPECT_EQ(storable, factoryEntries);
}

TEST_F(EmberlineParametersTest, ModelStatesAreTheStoredTriodeModelsInOrder) {
  const CAudioParamInfo& model = info("audio.modMain.modEmberline.koren-model");
  const std::vector<std::string> models = {"5842",   "12AT7", "6DJ8", "12AX7",
                                           "12AX7A", "6550",  "7250"};
  // Vector equality, so both the names and their order must match.
  EXPECT_EQ(model.stateLongNames, models);
  EXPECT_EQ(model.elements[0].min, 0.0);
  EXPECT_EQ(model.elements[0].max, 12.0);
}

TEST_F(EmberlineParametersTest, RangesAndDefaultsAreStoredAsRealValues) {
  struct Case {
    const char* path;
    double min, max, defaultValue;
  };
  const Case cases[] = {
      {"audio.modMain.modEmberline.voltage", decibels(-12), decibels(0), decibels(-6)},
      {"audio.modMain.modEmberline.current", decibels(-12), decibels(0), decibels(-6)},
      {"audio.modMain.modEmberline.em-gain", decibels(-24), decibels(24), 1.0},
      {"audio.modMain.modEmberline.eq-gain", decibels(-12), decibels(12), 1.0},
      {"audio.modMain.modEmberline.eq-gain-in", decibels(-36), decibels(36), 1.0},
      {"audio.modMain.modOutGain.gain", decibels(-12), decibels(12), 1.0},
      {"audio.modMain.oversampling", 0, 4, 1},
      {"audio.modMain.modEmberline.band-count", 1, 64, 2},
      {"audio.modMain.modEmberline.koren-params.mu", 1, 150, 58.5},
      {"audio.modMain.modEmberline.koren-params.kVB", 10, 2000, 1849},
      {"audio.modMain.modEmberline.koren-params.Imax", 1, 30, 5.5},
      {"audio.modMain.modEmberline.koren-params.mult", decibels(-6), decibels(6),
       0.6215842477525224},
      {"audio.modMain.modEmberline.modDCFilter.freq", 1, 100, 7},
  };
  for (const Case& c : cases) {
    const CAudioParamInfo& param = info(c.path);
    // Each bound and default is compared on element 0 within 1e-12. The path is streamed so that a
    // failure names the parameter.
    EXPECT_NEAR(param.elements[0].min, c.min, 1e-12) << c.path;
    EXPECT_NEAR(param.elements[0].max, c.max, 1e-12) << c.path;
    EXPECT_NEAR(param.defaults.value(0, 0, 0), c.defaultValue, 1e-12) << c.path;
  }
  const CAudioParamInfo& freq = info("audio.modMain.modEmberline.modEQ.freq");
  // The EQ frequency default has two elements, and the second one must be 2830.
  EXPECT_EQ(freq.defaults.elementCount(0), 2);
  EXPECT_DOUBLE_EQ(freq.defaults.value(0, 1, 0), 2830.0);
  // Five states fit the 0..4 range above, so the default of 1 is the "1X" state.
  EXPECT_EQ(info("audio.modMain.oversampling").stateLongNames,
            (std::vector<std::string>{"Auto", "1X", "2X", "4X", "8X"}));
}

}  // namespace
}  // namespace qln::test

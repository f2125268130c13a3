/*
 * Checks the parameter converters that the started application places under the shared tree's
 * paramcvt node. A fixture helper fetches one converter by name and casts it to the expected
 * class. The first test pins each converter's unit label and whether it is discrete, and it checks
 * that exactly ten exist. The second test converts sample values between normalised, value and
 * text forms, using ranges built by rangeInfo.
 */
#include <gtest/gtest.h>

#include "support/EmberlineAppFixture.h"

#include <cmath>
#include <filesystem>
#include <string>

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "EmberlineResources.h"
#include "support/LogCapture.h"
#include "support/ParamRange.h"
#include "support/TempPath.h"

namespace qln::test {
namespace {

// The shared converters as the started application holds them.
class EmberlineConvertersTest : public test::EmberlineAppFixture {
 protected:
  // Returns null both for a missing name and for a converter of another class, so the class named
  // in each call is checked as well.
  template <class T>
  const T* converter(const std::string& name) {
    return dynamic_cast<const T*>(
        CObject::sharedRoot()->findObject("shared::audio.paramcvt." + name));
  }
};

TEST_F(EmberlineConvertersTest, SharedTreeHoldsTheTenConvertersWithTheirLabels) {
  ASSERT_FALSE(initError) << initError->message();
  const struct {
    const char* name;
    const CAudioParamConverter* converter;
    const char* label;
    bool isDiscrete;
  } expected[] = {
      {"gain", converter<CAudioParamConverterGain>("gain"), "dB", false},
      {"freq", converter<CAudioParamConverterFreq>("freq"), "Hz", false},
      {"bw", converter<CAudioParamConverterBW>("bw"), "Oct", false},
      {"text", converter<CAudioParamConverterText>("text"), "", true},
      {"real", converter<CAudioParamConverterReal>("real"), "", false},
      {"percent", converter<CAudioParamConverterPercent>("percent"), "%", false},
      {"time", converter<CAudioParamConverterTime>("time"), "ms", false},
      {"time-sec", converter<CAudioParamConverterTime>("time-sec"), "s", false},
      {"enum", converter<CAudioParamConverterEnum>("enum"), "", true},
      {"enum-enable", converter<CAudioParamConverterEnum>("enum-enable"), "", true},
  };
  for (const auto& row : expected) {
    ASSERT_NE(row.converter, nullptr) << row.name;
    EXPECT_EQ(row.converter->label(), row.label) << row.name;
    EXPECT_EQ(row.converter->isDiscrete(), row.isDiscrete) << row.name;
  }
  // Finding ten rows and exactly ten children means no converter exists beyond those listed.
  EXPECT_EQ(CObject::sharedRoot()->findObject("shared::audio.paramcvt")->children().size(), 10u);
}

TEST_F(EmberlineConvertersTest, SharedConvertersConvertAsDeclared) {
  ASSERT_FALSE(initError) << initError->message();
  const CAudioParamInfo gainRange = rangeInfo(0.25, 4.0);
  const auto* gain = converter<CAudioParamConverterGain>("gain");
  ASSERT_NE(gain, nullptr);
  // Gain maps the normalised position through decibels. The range ends 0.25 and 4 are about -12
  // and +12 dB, so the midpoint 0.5 is 0 dB, a factor of 1.
  EXPECT_NEAR(gain->normToValue(gainRange, 0, 0.5), 1.0, 1e-12);
  std::string text;
  gain->valueToText(text, gainRange, 0, 0.5, nullptr, CAudioParamConverter::kDisplayNormal);
  // The value passed is a factor: 20 log10(0.5) is -6.02 dB, shown to one decimal.
  EXPECT_EQ(text, "-6.0");
  // Typed text is read as decibels, so "6" becomes the factor 10^(6/20), about 1.995.
  EXPECT_NEAR(gain->textToValue(gainRange, 0, "6", nullptr), std::pow(10.0, 6.0 / 20.0), 1e-12);

  const auto* real = converter<CAudioParamConverterReal>("real");
  ASSERT_NE(real, nullptr);
  real->valueToText(text, rangeInfo(0.0, 1.0), 0, 0.125, nullptr,
                    CAudioParamConverter::kDisplayNormal);
  // The real converter shows two decimals, with 0.125 shown as "0.13".
  EXPECT_EQ(text, "0.13");

  const auto* time = converter<CAudioParamConverterTime>("time");
  ASSERT_NE(time, nullptr);
  time->valueToText(text, rangeInfo(0.0001, 2.0), 0, 0.0123, nullptr,
                    CAudioParamConverter::kDisplayNormal);
  // Values are in seconds and the text is in milliseconds, so 0.0123 s shows as "12.3".
  EXPECT_EQ(text, "12.3");

  const auto* enable = converter<CAudioParamConverterEnum>("enum-enable");
  ASSERT_NE(enable, nullptr);
  const CAudioParamInfo onOff = rangeInfo(0.0, 1.0);
  for (const char* typed : {"true", "1", "On"}) {
    bool parsed = false;
    // Each of the three spellings must parse to 1.0 and set the parsed flag.
    EXPECT_EQ(enable->textToValue(onOff, 0, typed, &parsed), 1.0) << typed;
    EXPECT_TRUE(parsed) << typed;
  }
  enable->valueToText(text, onOff, 0, 0.0, nullptr, CAudioParamConverter::kDisplayNormal);
  EXPECT_EQ(text, "Off");
  EXPECT_FALSE(converter<CAudioParamConverterEnum>("enum")->isBoolean());
}

}  // namespace
}  // namespace qln::test

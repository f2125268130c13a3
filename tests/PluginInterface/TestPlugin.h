/*
 * Provides a minimal plug-in for interface tests. It has display delegates that turn float values
 * into text and back, an effect with a gain and a master bypass whose static render scales each
 * channel, a GUI that logs its view hooks, and describeTestPlugin, which fills a collection as a
 * binding would. The description registers CTestEffect::create and CTestGUI::create as creators
 * and CTestEffect::render as each component's process procedure, so rendering reaches the effect
 * through each context's private data. The public fields initCalls, hostChanges and calls let
 * tests see which calls arrived and in what order.
 */
#pragma once

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PluginInterface/AAX_CBinaryTaperDelegate.h"
#include "PluginInterface/AAX_CEffectGUI.h"
#include "PluginInterface/AAX_CEffectParameters.h"
#include "PluginInterface/AAX_CLinearTaperDelegate.h"
#include "PluginInterface/AAX_CParameter.h"
#include "PluginInterface/AAX_Codes.h"
#include "PluginInterface/AAX_ICollection.h"

namespace qln::test {

// Numbers with a fixed count of decimals and an optional unit: "12.0 dB".
// Typed text may leave the unit out.
class CNumberDisplay final : public AAX_IDisplayDelegate<float> {
 public:
  // places is the precision passed to %.*f; an empty suffix means no unit is appended.
  CNumberDisplay(int decimals, std::string unit) : places(decimals), suffix(std::move(unit)) {}

  std::unique_ptr<AAX_IDisplayDelegate<float>> clone() const override {
    // Copies places and suffix, so each parameter owns an independent delegate.
    return std::make_unique<CNumberDisplay>(*this);
  }

  bool valueToString(float value, std::int32_t maxCharacters, AAX_IString& text) const override {
    char digits[64];
    // With places 2, the value 1.5 gives "1.50", and a unit "dB" would give "1.50 dB".
    const int length = std::snprintf(digits, sizeof(digits), "%.*f", places, value);
    std::string full(digits, static_cast<std::size_t>(length));
    if (!suffix.empty()) full += " " + suffix;
    // The text is trimmed to maxCharacters before it is handed to the host string.
    const std::string_view cut = AAX_CString::cutToCharacters(full, maxCharacters);
    text.set(cut.data(), static_cast<std::uint32_t>(cut.size()));
    return true;
  }

  bool stringToValue(std::string_view text, float& value) const override {
    // The unit is stripped only when a space precedes it, so with unit "dB" the text "12 dB"
    // becomes "12", while "12dB" keeps its letters and fails below.
    if (!suffix.empty() && text.ends_with(" " + suffix)) {
      text.remove_suffix(suffix.size() + 1);
    }
    float read = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
    // The whole text must parse: "12x" fails on the trailing character, and on failure value is
    // left untouched.
    if (error != std::errc() || end != text.data() + text.size()) return false;
    value = read;
    return true;
  }

 private:
  int places;
  std::string suffix;
};

// "On" / "Off".
class COnOffDisplay final : public AAX_IDisplayDelegate<float> {
 public:
  std::unique_ptr<AAX_IDisplayDelegate<float>> clone() const override {
    return std::make_unique<COnOffDisplay>(*this);
  }
  bool valueToString(float value, std::int32_t, AAX_IString& text) const override {
    // Any value of 0.5 or more shows "On", matching a binary taper's two ends.
    const std::string_view word = value >= 0.5f ? "On" : "Off";
    text.set(word.data(), static_cast<std::uint32_t>(word.size()));
    return true;
  }
  bool stringToValue(std::string_view text, float& value) const override {
    // Only the exact, case-sensitive words are accepted; anything else leaves value unchanged.
    if (text != "On" && text != "Off") return false;
    value = text == "On" ? 1.0f : 0.0f;
    return true;
  }
};

// A plug-in as small as the interface allows: a gain 0..2 ("Gain", default
// 1) and a master bypass; its render procedure multiplies every channel by
// the gain.
class CTestEffect : public AAX_CEffectParameters {
 public:
  static constexpr const char* kGainId = "Gain";
  static constexpr float kMaxGain = 2.0f;

  static AAX_IEffectParameters* create() { return new CTestEffect; }

  // The host passes the half-open range [first, last) of contexts. Each context's private data
  // points to its effect, and render relies on channels having been set by effectInit from the
  // output stem format. Each channel writes blockLength samples.
  static void render(CRenderContext* const* first, CRenderContext* const* last) {
    for (CRenderContext* const* context = first; context != last; ++context) {
      auto& effect = static_cast<CTestEffect&>(*(*context)->privateObject<AAX_CEffectParameters>());
      const float gain = effect.gain();
      for (std::int32_t channel = 0; channel < effect.channels; ++channel) {
        for (std::int32_t i = 0; i < *(*context)->blockLength; ++i) {
          (*context)->outputs[channel][i] = (*context)->inputs[channel][i] * gain;
        }
      }
    }
  }

  // Logs the identifier before forwarding, so tests see host-driven changes in arrival order,
  // including ones the base class rejects.
  int setParameterNormalizedValue(const char* identifier, double normalized) override {
    hostChanges.emplace_back(identifier);
    return AAX_CEffectParameters::setParameterNormalizedValue(identifier, normalized);
  }

  // The cast holds because effectInit adds "Gain" as an AAX_CParameter<float>.
  float gain() const {
    return static_cast<const AAX_CParameter<float>&>(*parameter(kGainId)).value();
  }

  int initCalls = 0;
  std::int32_t channels = 0;
  std::vector<std::string> hostChanges;

 protected:
  int effectInit() override {
    ++initCalls;
    std::uint32_t format = 0;
    controller()->getOutputStemFormat(format);
    channels = stemChannelCount(format);
    // On a repeated init, the existing parameters and their values are kept, and only the channel
    // count is refreshed.
    if (parameterCount() > 0) return kResultNoError;
    // Linear taper over 0 to kMaxGain with default 1, shown with two decimals and no unit.
    addParameter(std::make_unique<AAX_CParameter<float>>(
        kGainId, "Gain", 1.0f, AAX_CLinearTaperDelegate<float>(0.0f, kMaxGain),
        CNumberDisplay(2, "")));
    addParameter(std::make_unique<AAX_CParameter<float>>(kMasterBypassId, "Master Bypass", 0.0f,
                                                         AAX_CBinaryTaperDelegate<float>(),
                                                         COnOffDisplay()));
    return kResultNoError;
  }
};

// Records which view hooks ran, in order.
class CTestGUI : public AAX_CEffectGUI {
 public:
  static AAX_IEffectGUI* create() { return new CTestGUI; }

  std::vector<std::string> calls;
  // Tests set this field to make createViewContainer fail with a chosen code.
  int containerResult = kResultNoError;
  using AAX_CEffectGUI::effectParameters;
  using AAX_CEffectGUI::viewContainer;

 protected:
  int createViewContents() override {
    calls.push_back("contents");
    return kResultNoError;
  }
  int createViewContainer() override {
    calls.push_back("create");
    return containerResult;
  }
  void deleteViewContainer() override { calls.push_back("delete"); }
};

// The test plug-in's description, as a binding writes one: a mono and a
// stereo component, each with the five render fields, the vendor and
// product codes, identifiers from the stem formats' places, the stem
// formats and the two component properties; two names, one category, the
// effect-wide switch and both creation procedures.
inline int describeTestPlugin(AAX_ICollection& collection) {
  // A component's identifier is kIdBase + 257 × the format's index (index × kInputIdStep + index),
  // and its alternate adds kAlternateIdOffset.
  constexpr std::int32_t kIdBase = 0x41414141;
  constexpr std::int32_t kInputIdStep = 256;
  constexpr std::int32_t kAlternateIdOffset = 0x01000000;
  AAX_IEffectDescriptor* effect = collection.newDescriptor();
  if (effect == nullptr) return kResultMissingObject;
  // One component is built per stem format, each with its own property map.
  for (const std::uint32_t format : {kStemFormatMono, kStemFormatStereo}) {
    AAX_IComponentDescriptor* component = effect->newComponentDescriptor();
    AAX_IPropertyMap* properties = component->newPropertyMap();
    component->addField(CRenderField::kAudioInputs, 0);
    component->addField(CRenderField::kAudioOutputs, 0);
    component->addField(CRenderField::kBlockLength, 0);
    component->addField(CRenderField::kSampleRate, 0);
    // This field is sized for CRenderContext::kPrivateDataBytes, the slot from which render reads
    // its effect.
    component->addField(CRenderField::kPrivateData, CRenderContext::kPrivateDataBytes);
    const std::int32_t id =
        kIdBase + stemFormatIndex(format) * kInputIdStep + stemFormatIndex(format);
    properties->addProperty(kPropertyVendorCode, static_cast<std::int32_t>(fourCharCode("Qlln")));
    properties->addProperty(kPropertyProductCode, static_cast<std::int32_t>(fourCharCode("222l")));
    properties->addProperty(kPropertyComponentSwitch, kPropertyValueOn);
    properties->addProperty(kPropertyInputStemFormat, static_cast<std::int32_t>(format));
    properties->addProperty(kPropertyOutputStemFormat, static_cast<std::int32_t>(format));
    properties->addProperty(kPropertyComponentLimit, kPropertyValueNoLimit);
    properties->addProperty(kPropertyPluginId, id);
    properties->addProperty(kPropertyPluginIdAlternate, id + kAlternateIdOffset);
    // The first nonzero code is returned at once, leaving the description unfinished.
    if (const int result = component->addProcessProc(&CTestEffect::render, properties)) {
      return result;
    }
    if (const int result = effect->addComponent(component)) return result;
    component->clear();
  }
  effect->addName("Test Effect");
  effect->addName("TstE");
  effect->addCategory(effectCategoryBit("Harmonic"));
  AAX_IPropertyMap* effectProperties = effect->newPropertyMap();
  effectProperties->addProperty(kPropertyEffectSwitch, kPropertyValueOn);
  effect->setProperties(effectProperties);
  effect->setEffectParametersCreator(&CTestEffect::create);
  effect->setGUICreator(&CTestGUI::create);
  // If adding the effect fails, the manufacturer and package names are never set.
  if (const int result = collection.addEffect("com.example.test", effect)) return result;
  collection.setManufacturerName("Example Audio");
  collection.addPackageName("Test Effect");
  collection.addPackageName("TstE");
  collection.setPackageVersion(1);
  return kResultNoError;
}

}  // namespace qln::test

/*
 * Checks that the host-side collection records exactly what describeTestPlugin declares. It then
 * checks that the recorded creators and render procedure drive a working instance, and that
 * descriptions the collection cannot record are refused with kResultInvalidArgument. A
 * CHostCollection hands out effect descriptors, and each of those hands out component descriptors
 * and property maps. The refusal cases check that pieces handed out by one owner are refused by
 * another. Interface queries, clearing a component and the property map are checked on their own.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

#include "PluginInterface/Host/CHostCollection.h"
#include "PluginInterface/Host/CHostController.h"
#include "PluginInterface/TestPlugin.h"

namespace qln::test {
namespace {

using CField = CHostComponentDescriptor::CField;

TEST(CHostCollectionTest, RecordsTheDescriptionExactly) {
  CHostCollection collection;
  ASSERT_EQ(describeTestPlugin(collection), kResultNoError);

  EXPECT_EQ(collection.manufacturer(), "Example Audio");
  EXPECT_EQ(collection.packageNames(), (std::vector<std::string>{"Test Effect", "TstE"}));
  EXPECT_EQ(collection.packageVersion(), 1u);
  ASSERT_EQ(collection.effects().size(), 1u);
  EXPECT_EQ(collection.effects()[0].id, "com.example.test");
  // findEffect returns the very descriptor held in the effects list, and null for an identifier
  // that was never added.
  const CHostEffectDescriptor* effect = collection.findEffect("com.example.test");
  ASSERT_EQ(effect, collection.effects()[0].descriptor);
  EXPECT_EQ(collection.findEffect("com.example.other"), nullptr);

  EXPECT_EQ(effect->names(), (std::vector<std::string>{"Test Effect", "TstE"}));
  EXPECT_EQ(effect->categories(), 0x40u);
  EXPECT_EQ(effect->properties(), (CHostPropertyMap::CValues{{308, 1}}));
  EXPECT_EQ(effect->effectParametersCreator(), &CTestEffect::create);
  EXPECT_EQ(effect->guiCreator(), &CTestGUI::create);

  // Both components share these fields: every field but private data declares size 0, and private
  // data declares 8.
  const std::vector<CField> fields = {{CRenderField::kAudioInputs, 0},
                                      {CRenderField::kAudioOutputs, 0},
                                      {CRenderField::kBlockLength, 0},
                                      {CRenderField::kSampleRate, 0},
                                      {CRenderField::kPrivateData, 8}};
  // Vendor "Qlln", product "222l", first character most significant.
  const CHostPropertyMap::CValues mono = {{11, 0x516C6C6E}, {12, 0x3232326C}, {13, 0x41414141},
                                          {14, 0x42414141}, {51, 0x1},        {52, 0x1},
                                          {58, 0x7FFFFFFF}, {60, 1}};
  // Same as mono except for properties 13, 14, 51 and 52.
  const CHostPropertyMap::CValues stereo = {{11, 0x516C6C6E}, {12, 0x3232326C}, {13, 0x41414242},
                                            {14, 0x42414242}, {51, 0x10002},    {52, 0x10002},
                                            {58, 0x7FFFFFFF}, {60, 1}};
  ASSERT_EQ(effect->components().size(), 2u);
  EXPECT_EQ(effect->components()[0].fields, fields);
  EXPECT_EQ(effect->components()[0].properties, mono);
  EXPECT_EQ(effect->components()[1].fields, fields);
  EXPECT_EQ(effect->components()[1].properties, stereo);
  EXPECT_EQ(effect->components()[1].render, &CTestEffect::render);
  // A field that was never added is reported as undeclared.
  EXPECT_FALSE(effect->components()[1].declares(CRenderField::kSideChainIndex));

  EXPECT_EQ(effect->findComponent(0x10002, 0x10002), &effect->components()[1]);
  // findComponent needs both arguments to match the same component.
  EXPECT_EQ(effect->findComponent(0x1, 0x10002), nullptr);
}

// The host's whole road: create an instance with the recorded procedure,
// initialise it, give a render context its private data, change a parameter
// and render through the recorded component.
TEST(CHostCollectionTest, RendersThroughTheRecordedComponent) {
  CHostCollection collection;
  ASSERT_EQ(describeTestPlugin(collection), kResultNoError);
  const CHostEffectDescriptor& effect = *collection.findEffect("com.example.test");
  const CHostEffectDescriptor::CComponent* stereo =
      effect.findComponent(kStemFormatStereo, kStemFormatStereo);
  ASSERT_NE(stereo, nullptr);

  CHostController controller(44100.0, kStemFormatStereo, kStemFormatStereo);
  // The created instance is owned by unique_ptr from here on.
  std::unique_ptr<AAX_IEffectParameters> instance(effect.effectParametersCreator()());
  ASSERT_EQ(instance->initialize(&controller), kResultNoError);
  CRenderContext context;
  // The private data is the only link between this context and the instance whose gain is set
  // next.
  ASSERT_EQ(instance->initializePrivateData(context.privateData.data(),
                                            CRenderContext::kPrivateDataBytes),
            kResultNoError);
  ASSERT_EQ(instance->setParameterNormalizedValue("Gain", 0.25), kResultNoError);

  constexpr std::int32_t kLength = 4;
  std::array<float, kLength> left = {1.0f, -2.0f, 0.5f, 8.0f};
  std::array<float, kLength> right = {3.0f, 0.0f, -1.0f, 0.25f};
  std::array<float, kLength> outLeft{};
  std::array<float, kLength> outRight{};
  const std::array<const float*, 2> inputs = {left.data(), right.data()};
  const std::array<float*, 2> outputs = {outLeft.data(), outRight.data()};
  const double rate = 44100.0;
  // The context holds only pointers, so these arrays and the rate must outlive the render call.
  context.inputs = inputs.data();
  context.outputs = outputs.data();
  context.blockLength = &kLength;
  context.sampleRate = &rate;
  CRenderContext* const contexts[] = {&context};
  // render takes a range of context pointers, here just one.
  stereo->render(contexts, contexts + 1);

  // Gain 0.25 of 0..2 is 0.5.
  EXPECT_EQ(outLeft, (std::array<float, kLength>{0.5f, -1.0f, 0.25f, 4.0f}));
  EXPECT_EQ(outRight, (std::array<float, kLength>{1.5f, 0.0f, -0.5f, 0.125f}));

  std::unique_ptr<AAX_IEffectGUI> editor(effect.guiCreator()());
  // The editor is tied to the same instance, which it hands back through effectParameters.
  ASSERT_EQ(editor->initialize(&controller, instance.get()), kResultNoError);
  EXPECT_EQ(static_cast<CTestGUI&>(*editor).effectParameters(), instance.get());
}

TEST(CHostCollectionTest, AnswersItsTwoInterfacesWithItself) {
  CHostCollection collection;
  void* found = nullptr;
  // Both known interface ids answer with the collection itself.
  ASSERT_EQ(collection.queryInterface(kInterfaceIdCollection, &found), kResultNoError);
  EXPECT_EQ(static_cast<AAX_ICollection*>(found), &collection);
  ASSERT_EQ(collection.queryInterface(kInterfaceIdPluginDefinition, &found), kResultNoError);
  EXPECT_EQ(static_cast<CACFUnknown*>(found), &collection);

  CInterfaceId other = kInterfaceIdPluginDefinition;
  // Flipping one bit of a known id makes it unknown, and the output pointer is cleared.
  other.data4[7] ^= 1;
  EXPECT_EQ(collection.queryInterface(other, &found), kResultUnknownInterface);
  EXPECT_EQ(found, nullptr);
}

// Descriptions the host refuses rather than records.
TEST(CHostCollectionTest, RefusesWhatItCannotRecord) {
  // Each case runs on a fresh collection, effect and component. It must return
  // kResultInvalidArgument and leave the effect with no components.
  struct CCase {
    const char* what;
    std::function<int(CHostCollection&, AAX_IEffectDescriptor&, AAX_IComponentDescriptor&)> call;
  };
  const auto render = &CTestEffect::render;
  const CCase kCases[] = {
      {"private data of 16 bytes",
       [](auto&, auto&, auto& c) { return c.addField(CRenderField::kPrivateData, 16); }},
      {"private data of 0 bytes",
       [](auto&, auto&, auto& c) { return c.addField(CRenderField::kPrivateData, 0); }},
      {"a size for a field other than private data",
       [](auto&, auto&, auto& c) { return c.addField(CRenderField::kBlockLength, 4); }},
      {"a field declared twice",
       [](auto&, auto&, auto& c) {
         c.addField(CRenderField::kAudioInputs, 0);
         // Only the second declaration's result is checked.
         return c.addField(CRenderField::kAudioInputs, 0);
       }},
      {"an unknown field",
       [](auto&, auto&, auto& c) { return c.addField(static_cast<CRenderField>(6), 0); }},
      {"a render procedure with another descriptor's map",
       [render](auto&, auto& e, auto& c) {
         // The map comes from a second component descriptor, not from c.
         return c.addProcessProc(render, e.newComponentDescriptor()->newPropertyMap());
       }},
      {"no render procedure",
       [](auto&, auto&, auto& c) { return c.addProcessProc(nullptr, c.newPropertyMap()); }},
      {"a component without a render procedure",
       [](auto&, auto& e, auto& c) { return e.addComponent(&c); }},
      {"another effect's component",
       [render](auto& k, auto&, auto&) {
         AAX_IEffectDescriptor* other = k.newDescriptor();
         AAX_IComponentDescriptor* component = other->newComponentDescriptor();
         component->addProcessProc(render, component->newPropertyMap());
         // The component belongs to one new descriptor but is offered to a different one.
         return k.newDescriptor()->addComponent(component);
       }},
      {"effect properties from a component's map",
       [](auto&, auto& e, auto& c) { return e.setProperties(c.newPropertyMap()); }},
      {"an empty effect name", [](auto&, auto& e, auto&) { return e.addName(""); }},
      {"no creation procedure",
       [](auto&, auto& e, auto&) { return e.setEffectParametersCreator(nullptr); }},
      {"an empty effect identifier", [](auto& k, auto& e, auto&) { return k.addEffect("", &e); }},
      {"a repeated effect identifier",
       [](auto& k, auto& e, auto&) {
         k.addEffect("a", &e);
         // Identifier a is reused with another descriptor from the same collection.
         return k.addEffect("a", k.newDescriptor());
       }},
      {"a descriptor from elsewhere",
       [](auto& k, auto&, auto&) {
         // Built outside the collection, so it is none of the collection's descriptors.
         CHostEffectDescriptor stranger;
         return k.addEffect("a", &stranger);
       }},
      {"an empty package name", [](auto& k, auto&, auto&) { return k.addPackageName(""); }},
  };
  for (const CCase& c : kCases) {
    SCOPED_TRACE(c.what);
    CHostCollection collection;
    AAX_IEffectDescriptor& effect = *collection.newDescriptor();
    AAX_IComponentDescriptor& component = *effect.newComponentDescriptor();
    EXPECT_EQ(c.call(collection, effect, component), kResultInvalidArgument);
    // The cast holds because the collection's descriptors are CHostEffectDescriptor, as findEffect
    // also returns.
    EXPECT_TRUE(static_cast<CHostEffectDescriptor&>(effect).components().empty());
  }
}

TEST(CHostCollectionTest, ClearedComponentDescriptorStartsAfresh) {
  CHostComponentDescriptor component;
  AAX_IPropertyMap* properties = component.newPropertyMap();
  properties->addProperty(kPropertyInputStemFormat, 0x1);
  ASSERT_EQ(component.addField(CRenderField::kAudioInputs, 0), kResultNoError);
  ASSERT_EQ(component.addProcessProc(&CTestEffect::render, properties), kResultNoError);
  // clear empties fields, properties and render. Afterwards a field added before counts as new
  // rather than as a repeat.
  ASSERT_EQ(component.clear(), kResultNoError);
  EXPECT_TRUE(component.description().fields.empty());
  EXPECT_TRUE(component.description().properties.empty());
  EXPECT_EQ(component.description().render, nullptr);
  EXPECT_EQ(component.addField(CRenderField::kAudioInputs, 0), kResultNoError);
}

TEST(CHostPropertyMapTest, SetReplacesAndMissingLeavesTheValue) {
  CHostPropertyMap map;
  std::int32_t value = -5;
  EXPECT_FALSE(map.getProperty(kPropertyPluginId, value));
  EXPECT_EQ(value, -5);
  map.addProperty(kPropertyPluginId, 0x41414141);
  // A second addProperty on the same key replaces the value instead of adding an entry, so
  // values() lists the key once.
  map.addProperty(kPropertyPluginId, 0x41414242);
  map.addProperty(kPropertyComponentLimit, 0x7FFFFFFF);
  ASSERT_TRUE(map.getProperty(kPropertyPluginId, value));
  EXPECT_EQ(value, 0x41414242);
  EXPECT_EQ(map.values(), (CHostPropertyMap::CValues{{13, 0x41414242}, {58, 0x7FFFFFFF}}));
}

}  // namespace
}  // namespace qln::test

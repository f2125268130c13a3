/*
 * Tests externalized parameters, which expose one element of a collector parameter to the host
 * under a short name with a normalized value of 0..1. The tests cover name length, clamping and
 * filling in missing elements, text conversion, and a list that gathers them. The fixture
 * registers link and converter creators and builds an enum converter named 'enum' in the shared
 * 'cvt' object before any test runs. ext builds and initializes one parameter on the instance and
 * throws on failure, so a test can hold it as a plain reference.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamLinkCreators.h"
#include "Audio/Converters/CAudioConverterCreators.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "support/ParamFixture.h"

namespace qln::test {
namespace {

class CAudioExtParamTest : public ParamFixture {
 protected:
  CAudioExtParamTest() {
    // Registered before anything is built, so their tags resolve.
    EXPECT_FALSE(registry.registerCreators(CAudioParamLinkCreators::table()));
    EXPECT_FALSE(registry.registerCreators(CAudioConverterCreators::table()));
    CObject& enumConverter =
        build(*shared->findObject("cvt"), CDataNode(CAudioParamConverterEnum::kTag, "enum"));
    EXPECT_FALSE(enumConverter.initialize());
  }

  static CDataNode extNode(const std::string& paramName, const std::string& extName,
                           int element = 0, int group = 0) {
    CDataNode node(CAudioExtParam::kTag, extName);
    // Points the parameter at the collector, names the parameter with the 'plugin.' prefix, and
    // chooses group and element by index.
    node.attr(CAudioExtParam::kAttrParamCollector, "plugin.param-collector")
        .attr(CAudioExtParam::kAttrParamName, "plugin." + paramName)
        .attr(CAudioExtParam::kAttrGroup, std::to_string(group))
        .attr(CAudioExtParam::kAttrElementIndex, std::to_string(element))
        .attr(CAudioExtParam::kAttrExtName, extName);
    return node;
  }

  CErrorPtr makeExt(const CDataNode& node, CAudioExtParam*& ext) {
    // Taking the dynamic_cast as a reference throws std::bad_cast when the built object is of
    // another class.
    ext = &dynamic_cast<CAudioExtParam&>(build(*instance, node));
    return ext->initialize();
  }

  CAudioExtParam& ext(const std::string& paramName, int element = 0, int group = 0) {
    CAudioExtParam* made = nullptr;
    if (CErrorPtr error = makeExt(extNode(paramName, "Ext", element, group), made)) {
      // A reference cannot carry the error, so it becomes an exception.
      throw std::runtime_error(error->message());
    }
    return *made;
  }
};

TEST_F(CAudioExtParamTest, ExtNameTakesOneToSevenCharacters) {
  param("gain", floatParamAttrs());
  struct {
    const char* name;
    bool accepted;
  } const kCases[] = {{"B", true}, {"Oversmp", true}, {"EmphLoXX", false}, {"", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CAudioExtParam* made = nullptr;
    CErrorPtr error = makeExt(extNode("gain", c.name), made);
    EXPECT_EQ(!error, c.accepted);
    if (error) {
      EXPECT_EQ(error->message(), std::string("@qlnstr_CAudioExtParam_attrExtName_LongName "
                                              "Externalized parameter name '") +
                                      c.name + "' is too long");
    }
  }
}

TEST_F(CAudioExtParamTest, SetNormalizedClampsAndFillsMissingElementsInOneChange) {
  CAudioParam& gain =
      param("eq-gain", with(floatParamAttrs(), {{CAudioParamDef::kAttrDefValues, "1, 2"},
                                                {CAudioParamDef::kAttrMinValues, "-10"}}));
  // Element 3 of group 1, while the defaults cover only elements 0 and 1.
  CAudioExtParam& hi = ext("eq-gain", 3, 1);
  struct CCount : CAudioParamCollector::CNotificationListener {
    std::vector<CAudioParamNotification> heard;
    void onParamNotification(const CAudioParamNotification& n) override { heard.push_back(n); }
  } count;
  collector->addListener(count);
  // 1.7 clamps to 1.0, which puts element 3 at the maximum of 10. Elements 0 to 2 are created with
  // defaults, and all four are reported in one notification whose source is hi.
  ASSERT_FALSE(hi.setNormalized(1.7));
  collector->removeListener(count);
  EXPECT_EQ(hi.normalized(), 1.0);
  ASSERT_EQ(gain.elementCount(1), 4);
  EXPECT_EQ(gain.value(1, 0), 1.0);
  EXPECT_EQ(gain.value(1, 1), 2.0);
  EXPECT_EQ(gain.value(1, 2), 1.0);  // no default element 2: default element 0
  EXPECT_EQ(gain.value(1, 3), 10.0);
  ASSERT_EQ(count.heard.size(), 1u);
  EXPECT_EQ(count.heard[0].firstElement, 0);
  EXPECT_EQ(count.heard[0].elementCount, 4);
  EXPECT_EQ(count.heard[0].source, &hi);

  ASSERT_FALSE(hi.setNormalized(-0.5));
  EXPECT_EQ(hi.normalized(), 0.0);
  EXPECT_EQ(gain.value(1, 3), -10.0);
  ASSERT_FALSE(hi.setNormalized(0.25));
  // 0.25 of -10..10 is -10 + 0.25 x 20 = -5.
  EXPECT_EQ(gain.value(1, 3), -5.0);
  // Infinities clamp like any number; NaN has no side and changes nothing.
  ASSERT_FALSE(hi.setNormalized(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(gain.value(1, 3), 10.0);
  ASSERT_FALSE(hi.setNormalized(std::numeric_limits<double>::quiet_NaN()));
  // NaN leaves the value at 10, so the normalized value stays 1.
  EXPECT_EQ(hi.normalized(), 1.0);
  EXPECT_EQ(gain.value(1, 3), 10.0);
}

TEST_F(CAudioExtParamTest, UnreadableTextStandsForTheElementsDefault) {
  param("eq-gain", with(floatParamAttrs(), {{CAudioParamDef::kAttrDefValues, "1, 2"}}));
  CAudioExtParam& lo = ext("eq-gain", 0);
  CAudioExtParam& hi = ext("eq-gain", 1);
  CAudioExtParam& far = ext("eq-gain", 5);
  // Without min-values the numbers show a range of 0..10, so 5 gives 0.5.
  EXPECT_DOUBLE_EQ(lo.textToNormalized("5"), 0.5);
  EXPECT_DOUBLE_EQ(lo.textToNormalized("25"), 1.0);  // clamped into the range
  // Unreadable text takes the element's default: element 1 defaults to 2, which is 0.2.
  EXPECT_DOUBLE_EQ(hi.textToNormalized("loud"), 0.2);
  // Element 5 has no default and takes element 0's default of 1, which is 0.1.
  EXPECT_DOUBLE_EQ(far.textToNormalized("loud"), 0.1);  // default element 0
}

TEST_F(CAudioExtParamTest, NormalizedToTextShowsShortNames) {
  param("oversampling",
        with(floatParamAttrs(),
             {{CAudioParamDef::kAttrConverter, "shared::cvt.enum"},
              {CAudioParamDef::kAttrStateNames, "Automatic|Auto;One times|1X;Two times|2X"},
              {CAudioParamDef::kAttrMinValues, "0"},
              {CAudioParamDef::kAttrMaxValues, "2"},
              {CAudioParamDef::kAttrDefValues, "0"}}));
  CAudioExtParam& oversampling = ext("oversampling");
  // The three states spread over 0, 0.5 and 1, and the text after the bar is the short name shown.
  EXPECT_EQ(oversampling.normalizedToText(0.5), "1X");
  EXPECT_EQ(oversampling.normalizedToText(1.0), "2X");
  EXPECT_EQ(oversampling.normalizedToText(1.5), "Auto");  // outside 0..1 counts as 0
  EXPECT_EQ(oversampling.normalizedToText(-0.2), "Auto");
  EXPECT_DOUBLE_EQ(oversampling.textToNormalized("2X"), 1.0);
}

TEST_F(CAudioExtParamTest, ListKeepsItsExtParamsInDataOrder) {
  param("a", floatParamAttrs());
  param("b", floatParamAttrs());
  CDataNode node(CAudioExtParamList::kTag, "ext-params");
  node.addChild(extNode("b", "Second"));
  // The plain object child is skipped; only externalized parameters enter the list.
  node.addChild(CDataNode("core:object", "note"));
  node.addChild(extNode("a", "First"));
  auto& list = dynamic_cast<CAudioExtParamList&>(build(*instance, node));
  ASSERT_FALSE(list.initialize());
  ASSERT_EQ(list.params().size(), 2u);
  // Order follows the data, not the parameter names.
  EXPECT_EQ(list.params()[0]->extName(), "Second");
  // Each entry is linked to the collector's own parameter object.
  EXPECT_EQ(list.params()[1]->param(), collector->existingParam("plugin.a"));
}

}  // namespace
}  // namespace qln::test

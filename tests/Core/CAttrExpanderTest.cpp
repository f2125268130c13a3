/*
 * Tests the expansion of brace expressions in attribute values into text read from the object
 * tree, and that setAttr stores the expanded result. The fixture builds the tree sketched below
 * and keeps a pointer to panel, from which every expression is expanded. The cases cover attribute
 * names, paths to other objects, fallbacks after '?', nesting and braces left as literal text.
 */
#include "Core/CAttrExpander.h"

#include <gtest/gtest.h>

#include "Core/CDataNode.h"
#include "Core/CObject.h"
#include "ObjectFixture.h"

namespace qln::test {
namespace {

// root
//   skin (color = "red", cmods-path = "skin.mods")
//     mods (hover-brightness = "0.8")
//     panel (own = "mine", empty = "")
class CAttrExpanderTest : public test::ObjectFixture {
 protected:
  CAttrExpanderTest() {
    CDataNode skin("core:object", "skin");
    skin.attr("color", "red").attr("cmods-path", "skin.mods");
    skin.addChild(CDataNode("core:object", "mods")).attr("hover-brightness", "0.8");
    skin.addChild(CDataNode("core:object", "panel")).attr("own", "mine").attr("empty", "");
    build(*root, skin);
    // findObject takes a dotted path from root.
    panel = root->findObject("skin.panel");
  }

  CObject* panel = nullptr;
};

struct ExpandCase {
  const char* value;
  const char* expected;
};

TEST_F(CAttrExpanderTest, ExpandsExpressionsInnermostFirst) {
  const ExpandCase cases[] = {
      {"plain", "plain"},
      {"{own}", "mine"},
      {"<{own}|{own}>", "<mine|mine>"},
      {"{full-name}", "skin.panel"},
      {"{*^ color}", "red"},
      {"{*/skin.mods hover-brightness}", "0.8"},
      {"{*/{*^ cmods-path} hover-brightness}", "0.8"},
      {"{*{own?x}{own} y?{own}-{own}}", "mine-mine"},
      // Unclosed or stray braces stay as they are.
      {"{own", "{own"},
      {"a{b", "a{b"},
      {"own}", "own}"},
      {"x}{own", "x}{own"},
      {"{own} and {", "{own} and {"},
      // Missing things expand to nothing, or to the fallback after '?'.
      {"[{missing}]", "[]"},
      {"{missing?12}", "12"},
      {"{empty?none}", "none"},
      {"{own?none}", "mine"},
      {"{*nowhere attr?dflt}", "dflt"},
      {"{*^}", ""},
      {"{?lit}", "lit"},
      // A plain name does not climb to ancestors; '@' does.
      {"{color}", ""},
      {"{@color}", "red"},
      {"{@own}", "mine"},
      {"{@nowhere?up}", "up"},
  };
  for (const ExpandCase& c : cases) {
    EXPECT_EQ(CAttrExpander::expand(*panel, c.value), c.expected) << "value '" << c.value << "'";
  }
}

TEST_F(CAttrExpanderTest, SetterStoresTheExpandedValue) {
  // '@' climbs to skin for cmods-path, so 'path' is stored as "skin.mods", not as the brace text.
  ASSERT_FALSE(panel->setAttr("path", "{@cmods-path}"));
  EXPECT_EQ(panel->getAttr("path"), "skin.mods");
  // The stored 'path' feeds this expansion, which reads mods' value and converts it to 0.8.
  ASSERT_FALSE(panel->setAttr("brightness", "{*/{path} hover-brightness}"));
  EXPECT_EQ(panel->getAttrDouble("brightness"), 0.8);
}

TEST_F(CAttrExpanderTest, PlainNamesInsideATemplateInstanceReadTheInstance) {
  CDataNode body("core:object", "");
  body.attr("palette-path", "skin.palette");
  body.addChild(CDataNode("core:object", "swatch"))
      .attr("source", "{palette-path}")
      .attr("where", "{full-name}")
      .attr("tint", "{@color}");
  // The template's body root carries palette-path, and its child swatch refers to it by a plain
  // name.
  CTemplateStore::instance().add(CDataNode::makeTemplate("ui:swatches", body));
  CObject* instance = nullptr;
  ASSERT_FALSE(panel->createChild({.templateName = "ui:swatches", .childName = "sw"}, instance));

  const CObject& swatch = *instance->children()[0];
  // Although a plain name does not climb elsewhere, swatch gets the instance's palette-path. Its
  // full-name is its real path under panel, and '@' still climbs to skin.
  EXPECT_EQ(swatch.getAttr("source"), "skin.palette");
  EXPECT_EQ(swatch.getAttr("where"), "skin.panel.sw.swatch");
  EXPECT_EQ(swatch.getAttr("tint"), "red");
}

}  // namespace
}  // namespace qln::test

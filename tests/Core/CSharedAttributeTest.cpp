/*
 * Runs CSharedAttribute and CAttrDoubler inside a started application. A shared attribute binds an
 * attribute of its own to a value in shared storage, chosen by storage type and data name. It
 * starts from the stored value or its default, writes changes back, and every binding of the same
 * key sees them. An attribute doubler copies its value to an attribute of each listed target, at
 * init and on every change. Initialisation errors carry identifiers and messages naming the cause.
 */
#include "Core/CSharedAttribute.h"

#include <gtest/gtest.h>

#include "ApplicationFixture.h"
#include "Core/CAttrDoubler.h"
#include "Core/CDataNode.h"

namespace qln::test {
namespace {

class CSharedAttributeTest : public test::ApplicationFixture {
 protected:
  // Creates and initialises `node` under the shared tree.
  CErrorPtr build(const CDataNode& node, CObject*& created) {
    // QLN_TRY returns the error at once, so a failed creation never reaches initialize.
    QLN_TRY(app().sharedObject()->createChild(node, &created));
    QLN_TRY(created->initialize());
    return nullptr;
  }

  // Builds the element for one shared attribute mirrored on its own "value" attribute. The storage
  // type, data name and default come from the caller.
  static CDataNode sharedAttribute(std::string name, std::string type, std::string dataName,
                                   std::string defValue) {
    CDataNode node(CSharedAttribute::kTag, std::move(name));
    node.attr("storage-type", std::move(type)).attr("attribute", "value");
    node.attr("data-name", std::move(dataName)).attr("def-value", std::move(defValue));
    return node;
  }
};

TEST_F(CSharedAttributeTest, InitErrorsNameTheirCause) {
  CObject* created = nullptr;
  // "user" is not a storage type that init accepts.
  CErrorPtr error = build(sharedAttribute("a", "user", "", "1"), created);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CSharedAttribute_init_InvalidStorageType Invalid storage type \"user\" "
            "specified.");

  // This node has a storage type but no "attribute" to mirror.
  CDataNode noAttribute(CSharedAttribute::kTag, "b");
  noAttribute.attr("storage-type", "global");
  error = build(noAttribute, created);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CSharedAttribute_init_NoAttribute No attached attribute name specified.");
}

TEST_F(CSharedAttributeTest, MirrorTakesTheDefaultThenTheStoredValueAfterARestart) {
  CObject* created = nullptr;
  // On the first start nothing is stored under the key yet, so the default applies.
  ASSERT_FALSE(build(sharedAttribute("wheel", "global", "mouse-wheel-precision", "0.5"), created));
  EXPECT_EQ(created->getAttr("value"), "0.5");
  ASSERT_FALSE(static_cast<CSharedAttribute*>(created)->setValue("0.25"));
  EXPECT_EQ(created->getAttr("value"), "0.25");

  // After the restart, the value set before it is read back instead of the default, so "global"
  // storage outlives the application.
  restartApplication();
  ASSERT_FALSE(build(sharedAttribute("wheel", "global", "mouse-wheel-precision", "0.5"), created));
  EXPECT_EQ(created->getAttr("value"), "0.25");
}

TEST_F(CSharedAttributeTest, EveryBindingOfAKeyFollowsAChange) {
  CObject *first = nullptr, *second = nullptr;
  // Two elements with "group" storage and the same data name share one stored value.
  ASSERT_FALSE(build(sharedAttribute("one", "group", "oversampling-level", "1"), first));
  ASSERT_FALSE(build(sharedAttribute("two", "group", "oversampling-level", "1"), second));
  ASSERT_FALSE(static_cast<CSharedAttribute*>(first)->setValue("3"));
  // Setting the value through one binding reaches the other at once.
  EXPECT_EQ(second->getAttr("value"), "3");
}

TEST_F(CSharedAttributeTest, EmptyDataNameKeysByFullNameAndAttribute) {
  CObject* created = nullptr;
  // With no data name, the key is the object's name, a colon and the mirrored attribute: "scale"
  // and "value" give "scale:value".
  ASSERT_FALSE(build(sharedAttribute("scale", "local", "", "100"), created));
  EXPECT_EQ(static_cast<CSharedAttribute*>(created)->key(), "scale:value");
}

class CAttrDoublerTest : public CSharedAttributeTest {};

TEST_F(CAttrDoublerTest, CopiesItsValueToEachTargetAtInitAndOnChange) {
  CObject* holder = nullptr;
  // A holder with two plain children and a doubler that writes "scroller-height" on both siblings,
  // listed as "^left, ^right".
  CDataNode tree("core:object", "holder");
  tree.addChild(CDataNode("core:object", "left"));
  tree.addChild(CDataNode("core:object", "right"));
  tree.addChild(CDataNode(CAttrDoubler::kTag, "doubler"))
      .attr("value", "40")
      .attr("target", "^left, ^right")
      .attr("attr", "scroller-height");
  // Building the holder creates and initialises the whole subtree, doubler included, and that
  // already copies 40 to both targets.
  ASSERT_FALSE(build(tree, holder));
  CObject* left = holder->findObject("holder.left");
  CObject* right = holder->findObject("holder.right");
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->getAttr("scroller-height"), "40");
  EXPECT_EQ(right->getAttr("scroller-height"), "40");
  // Changing the doubler's value afterwards is copied to both targets again.
  ASSERT_FALSE(holder->findObject("holder.doubler")->setAttr("value", "55"));
  EXPECT_EQ(left->getAttr("scroller-height"), "55");
  EXPECT_EQ(right->getAttr("scroller-height"), "55");
}

TEST_F(CAttrDoublerTest, MissingOrUnknownTargetsFail) {
  struct Case {
    const char* target;
    const char* message;
  };
  // An empty target list fails with NoTargets. A name that resolves to no object fails with that
  // name quoted.
  const Case cases[] = {
      {"", "@qlnstr_CAttrDoubler_init_NoTargets No target objects specified."},
      {"^nowhere", "@qlnstr_CAttrDoubler_init_TargetNotFound Target object '^nowhere' not found."},
  };
  for (const Case& c : cases) {
    CDataNode node(CAttrDoubler::kTag, "d");
    node.attr("value", "1").attr("target", c.target).attr("attr", "x");
    CObject* created = nullptr;
    CErrorPtr error = build(node, created);
    ASSERT_TRUE(error) << c.target;
    EXPECT_EQ(error->message(), c.message);
  }
}

}  // namespace
}  // namespace qln::test

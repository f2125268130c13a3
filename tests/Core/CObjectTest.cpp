/*
 * These tests cover the core object tree. They build objects from data nodes, look up the class
 * registered for each tag, read and write attributes through declared handlers, and enforce
 * ownership rules for adding and releasing children. They also cover the depth-first initialize
 * sequence. The ObjectFixture root and the CProbe class, whose handlers can be made to fail on
 * demand, drive each case. Failures come back as CErrorPtr values with an identifier, a message
 * and a context. The tests check that a failure leaves the tree and the caller's pointers in a
 * known state.
 */
#include "Core/CObject.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "Core/CDataNode.h"
#include "ObjectFixture.h"
#include "support/LogCapture.h"

namespace qln::test {
namespace {

using test::CProbe;

class CObjectTest : public test::ObjectFixture {};

// Collects direct children's names in their stored order, so the tests can check the order in
// which children were created.
std::vector<std::string> childNames(const CObject& object) {
  std::vector<std::string> names;
  for (const CObjectPtr& child : object.children()) names.push_back(child->name());
  return names;
}

TEST_F(CObjectTest, CreatesTreeFromNodeInDataOrder) {
  CDataNode node(CProbe::kTag, "main");
  node.attr("title", "Main").attr("gain", "-6");
  node.addChild(CDataNode("core:object", "first")).addChild(CDataNode(CProbe::kTag, "deep"));
  node.addChild(CDataNode(CProbe::kTag, "second"));
  node.addChild(CDataNode("core:object", "third"));
  // Naming the root makes it appear as the first part of full names; an unnamed root adds nothing.
  root->setName("top");

  CObject& main = build(*root, node);

  ASSERT_NE(dynamic_cast<CProbe*>(&main), nullptr);
  EXPECT_EQ(main.parent(), root.get());
  EXPECT_EQ(main.root(), root.get());
  EXPECT_EQ(main.getAttr("title"), "Main");
  EXPECT_EQ(main.getAttrInt("gain"), -6);
  // Only direct children are listed. "deep" sits under "first", and the order matches the order of
  // the addChild calls.
  EXPECT_EQ(childNames(main), (std::vector<std::string>{"first", "second", "third"}));
  const CObject& deep = *main.children()[0]->children()[0];
  EXPECT_NE(dynamic_cast<const CProbe*>(&deep), nullptr);
  EXPECT_EQ(deep.root(), root.get());
  // kAttrFullName reads as an attribute even though the node never set it, and it is built from
  // the names along the parent chain.
  EXPECT_EQ(deep.getAttr(CObject::kAttrFullName), "top.main.first.deep");
  // The registered declaration comes with the object.
  EXPECT_NE(main.classDecl().findEventHandler(CProbe::kEventPing), nullptr);
}

TEST_F(CObjectTest, UnregisteredTagGivesPlainObjectAndOneLogLine) {
  test::LogCapture log;
  CDataNode node("core:object", "holder");
  // The tag has no registered class, so the object is created as a plain CObject and still keeps
  // its attributes.
  node.addChild(CDataNode("ui:not-in-this-build", "gadget")).attr("x", "1");
  node.addChild(CDataNode(CObject::kTagTemplate, "t"));
  node.addChild(CDataNode(CObject::kTagContent, "content")).attr("value", "some text");

  CObject& holder = build(*root, node);

  // Only the two real objects log a creation line. The template and content nodes add children
  // without logging.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "Creating CObject 'holder' (tag 'core:object')",
                             "Creating CObject 'gadget' (tag 'ui:not-in-this-build')",
                         }));
  ASSERT_EQ(holder.children().size(), 3u);
  const CObject& gadget = *holder.children()[0];
  EXPECT_EQ(typeid(gadget), typeid(CObject));
  EXPECT_EQ(gadget.getAttr("x"), "1");
  // A plain CObject still carries the base declaration, including the release-child-bridged
  // handler.
  EXPECT_NE(gadget.classDecl().findEventHandler(CObject::kEventReleaseChildBridged), nullptr);
  EXPECT_EQ(holder.children()[2]->getAttr("value"), "some text");
}

TEST_F(CObjectTest, FailedCreationLeavesNothingBehindAndNamesTheDeclaringClass) {
  CDataNode node("core:object", "group");
  node.addChild(CDataNode(CProbe::kTag, "ok"));
  node.addChild(CDataNode(CProbe::kTag, "broken")).attr(CProbe::kAttrValue, CProbe::kRefusedValue);
  CObject* created = root.get();

  // "ok" was created before "broken" failed, yet the whole group is removed and the output pointer
  // is set to null.
  CErrorPtr error = root->createChild(node, &created);

  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "@qlnstr_CProbe_test_Failed Probe 'broken' failed.");
  EXPECT_EQ(created, nullptr);
  EXPECT_TRUE(root->children().empty());
  bool declaringClassNamed = false;
  // One of the error's source locations is the line in ObjectFixture.h where CProbe declares its
  // value attribute, which identifies the declaring class.
  for (const CSourceLocation& at : error->locations()) {
    declaringClassNamed |= at.line == CProbe::valueDeclaredLine &&
                           std::string_view(at.file).ends_with("ObjectFixture.h");
  }
  EXPECT_TRUE(declaringClassNamed);
}

TEST_F(CObjectTest, AttributeHandlerGetsExpandedValueAndFailureRestoresThePrevious) {
  CProbe& object = probe(&build(*root, CDataNode(CProbe::kTag, "p").attr("unit", "dB")));
  // "{unit}" is expanded from the object's own "unit" attribute before the handler sees it. Both
  // the handler and later reads get "3 dB".
  ASSERT_FALSE(object.setAttr(CProbe::kAttrValue, "3 {unit}"));
  EXPECT_EQ(object.values, (std::vector<std::string>{"3 dB"}));
  EXPECT_EQ(object.getAttr(CProbe::kAttrValue), "3 dB");

  // A refused value leaves the previous value in place.
  CErrorPtr error = object.setAttr(CProbe::kAttrValue, CProbe::kRefusedValue);
  EXPECT_TRUE(error);
  EXPECT_EQ(object.getAttr(CProbe::kAttrValue), "3 dB");

  // "q" had no previous value, so a refused first write leaves the attribute absent. The new
  // object is the root's second child.
  error = build(*root, CDataNode(CProbe::kTag, "q")).setAttr(CProbe::kAttrValue, "bad");
  EXPECT_TRUE(error);
  EXPECT_FALSE(root->children()[1]->hasAttr(CProbe::kAttrValue));
}

TEST_F(CObjectTest, TypedReadsFollowTheCurrentValue) {
  CObject& object = build(*root, CDataNode("core:object", "o").attr("n", "5"));
  EXPECT_EQ(object.getAttrInt("n"), 5);
  EXPECT_EQ(object.getAttrDouble("n"), 5.0);
  // Typed getters re-parse the current string on each call. After "7.5", the int read gives 0
  // instead of a truncated 7.
  ASSERT_FALSE(object.setAttr("n", "7.5"));
  EXPECT_EQ(object.getAttrDouble("n"), 7.5);
  EXPECT_EQ(object.getAttrInt("n"), 0);
  ASSERT_FALSE(object.setAttr("n", "true"));
  EXPECT_TRUE(object.getAttrBool("n"));
  EXPECT_EQ(object.getAttrText("n"), U"true");
  // Missing attributes read like unparsable ones.
  EXPECT_FALSE(object.getAttrBool("missing"));
  EXPECT_EQ(object.getAttrDouble("missing"), 0.0);
  EXPECT_EQ(object.getAttrInt("missing"), 0);
  EXPECT_TRUE(object.getAttrText("missing").empty());
  EXPECT_FALSE(object.hasAttr("missing"));
}

TEST_F(CObjectTest, ReadOnlyObjectRefusesChildrenAndKeepsThem) {
  CObject& fixed = build(*root, CDataNode("core:object", "fixed"));
  CObject& kept = build(fixed, CDataNode("core:object", "kept"));
  fixed.setReadOnly(true);

  // The caller keeps ownership when addChild fails: the check below shows the pointer was not
  // taken.
  CObjectPtr extra = std::make_unique<CObject>();
  CErrorPtr error = fixed.addChild(std::move(extra));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_addChild_ReadOnly Error adding child to read-only object.");
  EXPECT_EQ(error->context(), "fixed");
  EXPECT_NE(extra, nullptr);

  // createChild goes through addChild, so it reports addChild's read-only identifier.
  error = fixed.createChild(CDataNode("core:object", "more"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CObject_addChild_ReadOnly");

  error = fixed.releaseChild(kept);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_releaseChild_ReadOnly Error removing child from read-only object.");
  EXPECT_EQ(childNames(fixed), (std::vector<std::string>{"kept"}));
}

TEST_F(CObjectTest, AddChildRefusesAnAncestorAndReleaseChildOnlyOwnChildren) {
  CObjectPtr top = std::make_unique<CObject>();
  top->setName("top");
  CObject& inner = build(*top, CDataNode("core:object", "inner"));
  // top is an ancestor of inner, so adding it would create a cycle. The call fails and leaves top
  // with the caller.
  CErrorPtr error = inner.addChild(std::move(top));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_addChild_Cycle Object 'top' cannot become a child of its own "
            "descendant.");
  ASSERT_NE(top, nullptr);

  CObject& stranger = build(*root, CDataNode("core:object", "stranger"));
  error = top->releaseChild(stranger);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_releaseChild_NotChild Object 'stranger' is not a child of this "
            "object.");
  // Releasing a real child succeeds and removes it from the children list.
  EXPECT_FALSE(top->releaseChild(inner));
  EXPECT_TRUE(top->children().empty());
}

TEST_F(CObjectTest, AddedSubtreeTakesTheRootOfItsNewTree) {
  CObjectPtr loose = std::make_unique<CObject>();
  loose->setName("loose");
  CObject& leaf = build(*loose, CDataNode("core:object", "leaf"));
  EXPECT_EQ(leaf.root(), loose.get());
  CObject& host = build(*root, CDataNode("core:object", "host"));
  // Adding a subtree updates the root of every object in it, including grandchildren such as leaf.
  ASSERT_FALSE(host.addChild(std::move(loose)));
  EXPECT_EQ(leaf.root(), root.get());
  // The full name starts at host because the fixture root has no name.
  EXPECT_EQ(leaf.fullName(), "host.loose.leaf");
}

TEST_F(CObjectTest, ResolveChildReportsAMissingChildOnlyWhenAsked) {
  CObject& box = build(*root, CDataNode("core:object", "box"));
  CObject& first = build(box, CDataNode("core:object", "twin"));
  build(box, CDataNode("core:object", "twin"));
  // With two children of the same name, the first one added is returned.
  EXPECT_EQ(box.resolveChild("twin", nullptr), &first);
  EXPECT_EQ(box.resolveChild("none", nullptr), nullptr);
  CErrorPtr error;
  // A missing child is reported as an error only when an error pointer is supplied. Either way the
  // result is null.
  EXPECT_EQ(box.resolveChild("none", &error), nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_resolveChild_NotFound Object 'box' has no child 'none'.");
}

TEST_F(CObjectTest, InitializeRunsParentBeforeChildrenAndStopsAtFirstError) {
  CDataNode node(CProbe::kTag, "a");
  node.addChild(CDataNode(CProbe::kTag, "b")).addChild(CDataNode(CProbe::kTag, "c"));
  node.addChild(CDataNode(CProbe::kTag, "d")).attr(CProbe::kAttrFailInit, "true");
  node.addChild(CDataNode(CProbe::kTag, "e"));
  CObject& a = build(*root, node);

  // d is configured to fail in init. The run stops there, so e is never initialised and the error
  // reaches the caller.
  CErrorPtr error = a.initialize();

  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "@qlnstr_CProbe_test_Failed Probe 'd' failed.");
  // "a initChilds" is logged before b starts, because a's own steps complete before it descends
  // into its children.
  EXPECT_EQ(journal, (std::vector<std::string>{"a init", "a initData", "a initChilds", "b init",
                                               "b initData", "b initChilds", "c init", "c initData",
                                               "c initChilds", "d init"}));
  // a's children did not all initialise, so a stops at data-initialised, while b finished
  // completely.
  EXPECT_EQ(a.lifeState(), CObject::kStateDataInitialised);
  EXPECT_EQ(a.children()[0]->lifeState(), CObject::kStateChildsInitialised);
  EXPECT_EQ(a.children()[2]->lifeState(), CObject::kStateCreated);
}

TEST_F(CObjectTest, InitChildsRecordsWhetherTheApplicationExisted) {
  CObject& before = build(*root, CDataNode("core:object", "before"));
  ASSERT_FALSE(before.initialize());
  // The flag records whether a shared root existed when initialize ran: false here, and true after
  // setSharedRoot below.
  EXPECT_FALSE(before.hadApplicationAtInit());
  CObject shared;
  CObject::setSharedRoot(&shared);
  CObject& after = build(*root, CDataNode("core:object", "after"));
  ASSERT_FALSE(after.initialize());
  EXPECT_TRUE(after.hadApplicationAtInit());
}

}  // namespace
}  // namespace qln::test

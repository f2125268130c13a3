/*
 * These tests cover run-time templates: registering a definition, creating instances through
 * createChild, and how instances are initialised. The fixture registers "ui:panel", whose body is
 * a CProbe with an inner CProbe child, by handing its definition to createChild, the same way a
 * definitions loader would. It registers "ui:plain" directly with CTemplateStore. The tests check
 * that instance parameters are applied before init and that initialisation runs depth-first. They
 * also check that missing templates, wrong classes and failures remove the half-built instance and
 * leave the output pointer null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CDataNode.h"
#include "Core/CObject.h"
#include "ObjectFixture.h"

namespace qln::test {
namespace {

using test::CProbe;

class CObjectTemplateTest : public test::ObjectFixture {
 protected:
  CObjectTemplateTest() {
    host = &build(*root, CDataNode("core:object", "host"));
    // As the definitions loader hands it over: a template definition among
    // the objects, which creates nothing itself.
    CDataNode body(CProbe::kTag, "");
    body.attr("title", "from body");
    body.addChild(CDataNode(CProbe::kTag, "inner"));
    // The output pointer starts non-null so the check below proves the call wrote null: a template
    // definition creates no object.
    CObject* created = root.get();
    EXPECT_FALSE(root->createChild(CDataNode::makeTemplate("ui:panel", body), &created));
    EXPECT_EQ(created, nullptr);
    CTemplateStore::instance().add(
        CDataNode::makeTemplate("ui:plain", CDataNode("core:object", "")));
    // The journal is cleared so each test sees only the lifecycle steps it triggers itself.
    journal.clear();
  }

  CObject* host = nullptr;
};

TEST_F(CObjectTemplateTest, InstanceGetsParamsBeforeInitThenInitialisesInOrder) {
  const CEventParams params{{"title", "Presets"}, {CProbe::kAttrValue, "7"}};
  CProbe* panel = nullptr;

  // The parameters are applied to the instance before its init runs. titleAtInit therefore already
  // holds "Presets", and the value handler has seen "7".
  ASSERT_FALSE(host->createChild(
      {.templateName = "ui:panel", .childName = "presets", .params = &params}, panel));

  ASSERT_NE(panel, nullptr);
  // The root still has only host, confirming that registering the template added no child.
  EXPECT_EQ(root->children().size(), 1u);
  EXPECT_EQ(panel->parent(), host);
  EXPECT_EQ(panel->name(), "presets");
  EXPECT_EQ(panel->requestingOwner(), host);
  EXPECT_TRUE(panel->isTemplateInstance());
  EXPECT_EQ(panel->titleAtInit, "Presets");
  EXPECT_EQ(panel->values, (std::vector<std::string>{"7"}));
  // Initialisation is depth-first. Each object logs init, initData and initChilds before its child
  // begins.
  EXPECT_EQ(journal,
            (std::vector<std::string>{"presets init", "presets initData", "presets initChilds",
                                      "inner init", "inner initData", "inner initChilds"}));
  EXPECT_EQ(panel->lifeState(), CObject::kStateChildsInitialised);
  // A second instance is independent of the first.
  CProbe* again = nullptr;
  ASSERT_FALSE(host->createChild({.templateName = "ui:panel", .childName = "again"}, again));
  // Without parameters the second instance keeps the body's title, so the first instance's
  // parameters did not change the template.
  EXPECT_EQ(again->getAttr("title"), "from body");
  EXPECT_EQ(host->children().size(), 2u);
}

TEST_F(CObjectTemplateTest, MissingTemplateFailsOnlyWhenRequired) {
  // The output starts non-null to prove that both the failing and the non-failing paths reset it
  // to null.
  CObject* created = host;
  CErrorPtr error = host->createChild({.templateName = "ui:nope", .childName = "x"}, created);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_createChild_NoTemplate Run-time template 'ui:nope' does not exist.");
  EXPECT_EQ(error->context(), "host");
  EXPECT_EQ(created, nullptr);

  created = host;
  // With mustExist false a missing template is not an error, but nothing is created.
  EXPECT_FALSE(host->createChild({.templateName = "ui:nope", .childName = "x", .mustExist = false},
                                 created));
  EXPECT_EQ(created, nullptr);
  EXPECT_TRUE(host->children().empty());
}

TEST_F(CObjectTemplateTest, WrongClassIsRefusedAndRemoved) {
  CProbe* panel = nullptr;
  // "ui:plain" builds a plain core:object, which the typed CProbe output cannot hold. The created
  // child is removed again and the error names its tag and name.
  CErrorPtr error = host->createChild({.templateName = "ui:plain", .childName = "w"}, panel);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CObject_createChild_InvalidObjectClass Object of invalid class created "
            "(child tag 'core:object', child name 'w').");
  EXPECT_EQ(panel, nullptr);
  EXPECT_TRUE(host->children().empty());
}

TEST_F(CObjectTemplateTest, FirstFailureStopsTheInstanceAndRemovesIt) {
  struct FailCase {
    const char* failingParam;
    const char* failingValue;
    std::vector<std::string> journal;
  };
  // In the first case the value handler refuses during parameter setup, so no init runs. In the
  // second, init itself fails, so only "p init" is logged. In both cases the instance is removed.
  const FailCase cases[] = {
      // A parameter that its handler refuses: nothing is initialised.
      {CProbe::kAttrValue, CProbe::kRefusedValue, {}},
      // init fails: initData and the children never run.
      {CProbe::kAttrFailInit, "true", {"p init"}},
  };
  for (const FailCase& c : cases) {
    journal.clear();
    const CEventParams params{{c.failingParam, c.failingValue}};
    CObject* created = host;
    CErrorPtr error = host->createChild(
        {.templateName = "ui:panel", .childName = "p", .params = &params}, created);
    ASSERT_TRUE(error) << c.failingParam;
    EXPECT_EQ(error->message(), "@qlnstr_CProbe_test_Failed Probe 'p' failed.");
    EXPECT_EQ(journal, c.journal) << c.failingParam;
    EXPECT_EQ(created, nullptr);
    EXPECT_TRUE(host->children().empty());
  }
}

TEST_F(CObjectTemplateTest, ParentInitialisationSkipsAnInstanceThatIsInitialisedAlready) {
  CObject& holder = build(*root, CDataNode(CProbe::kTag, "holder"));
  CProbe* inst = nullptr;
  ASSERT_FALSE(holder.createChild({.templateName = "ui:panel", .childName = "made"}, inst));
  journal.clear();
  // The instance created inside holder is already initialised, so holder's own initialize logs
  // only holder's steps and none for "made" or its inner child.
  ASSERT_FALSE(holder.initialize());
  EXPECT_EQ(journal,
            (std::vector<std::string>{"holder init", "holder initData", "holder initChilds"}));
}

}  // namespace
}  // namespace qln::test

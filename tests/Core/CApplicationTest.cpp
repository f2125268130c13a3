/*
 * Tests the application singleton's lifecycle: its single shared object and the shared root it
 * publishes, instance roots, shared-path lookup and core creator tags. Instance roots are numbered
 * in sequence and kept in a registry. The fixture tests use the fixture's application, whose
 * shared object already exists. The last test drives create, init and destroy itself to check the
 * order they need.
 */
#include "Core/CApplication.h"

#include <gtest/gtest.h>

#include "ApplicationFixture.h"
#include "Core/CDataNode.h"
#include "Core/CInstanceRoot.h"
#include "Core/CObject.h"
#include "support/LogCapture.h"

namespace qln::test {
namespace {

using CApplicationTest = test::ApplicationFixture;

TEST_F(CApplicationTest, SecondSharedObjectFailsAndKeepsTheFirst) {
  CObject* first = app().sharedObject();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CObject::sharedRoot(), first);
  // A second initSharedObject must fail and leave both the application's pointer and
  // CObject::sharedRoot on the first object.
  CErrorPtr error = app().initSharedObject("");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CApplication_initSharedObject Shared object already exists.");
  EXPECT_EQ(app().sharedObject(), first);
  EXPECT_EQ(CObject::sharedRoot(), first);
}

TEST_F(CApplicationTest, InstanceRootsGetConsecutiveIdsAndLeaveTheRegistry) {
  std::unique_ptr<CInstanceRoot> a, b;
  ASSERT_FALSE(app().initRootObject(a, ""));
  ASSERT_FALSE(app().initRootObject(b, ""));
  EXPECT_EQ(a->instanceId(), 1u);
  EXPECT_EQ(b->instanceId(), 2u);
  EXPECT_EQ(app().instanceCount(), 2u);
  // Releasing a root takes it out of the registry, and the count drops to 1. Ids keep counting, so
  // the next root gets 3, not 1.
  a.reset();
  EXPECT_EQ(app().instanceCount(), 1u);
  std::unique_ptr<CInstanceRoot> c;
  ASSERT_FALSE(app().initRootObject(c, ""));
  EXPECT_EQ(c->instanceId(), 3u);
}

TEST_F(CApplicationTest, SharedPathsResolveFromAnInstanceTree) {
  CObject& project = *[&] {
    CObject* created = nullptr;
    // The new child comes back through &created; a non-error result means it was made.
    EXPECT_FALSE(app().sharedObject()->createChild(CDataNode("core:object", "project"), &created));
    return created;
  }();
  std::unique_ptr<CInstanceRoot> root;
  ASSERT_FALSE(app().initRootObject(root, ""));
  // The 'shared::' prefix lets a path from an instance root reach into the shared object's tree.
  EXPECT_EQ(root->findObject("shared::project"), &project);
}

TEST_F(CApplicationTest, CoreTagsAreRegistered) {
  for (const char* tag :
       {"core:object", "core:shared-attribute", "core:attr-doubler", "core:timer"}) {
    EXPECT_NE(app().creators().find(tag), nullptr) << tag;
  }
}

TEST(CApplicationLifecycleTest, RootBeforeSharedObjectFailsAndCreateIsOnce) {
  test::LogCapture log;
  CApplicationSetup setup;
  setup.sharedDefinition = "";
  // The first create succeeds, and a second call returns an error.
  ASSERT_FALSE(CApplication::create(setup));
  EXPECT_TRUE(CApplication::create(setup));
  std::unique_ptr<CInstanceRoot> root;
  // Before init no shared object exists, so no root can be made and the out pointer stays null.
  CErrorPtr error = CApplication::instance()->initRootObject(root, "");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "@qlnstr_CApplication_initRootObject No shared object created.");
  EXPECT_EQ(root, nullptr);
  ASSERT_FALSE(CApplication::instance()->init());
  EXPECT_EQ(log.count("Initializing application..."), 1u);
  // destroy clears both the application instance and the shared root.
  CApplication::destroy();
  EXPECT_EQ(CApplication::instance(), nullptr);
  EXPECT_EQ(CObject::sharedRoot(), nullptr);
}

}  // namespace
}  // namespace qln::test

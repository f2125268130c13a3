#include <gtest/gtest.h>

#include "EmberlineAppFixture.h"

#include "support/TempPath.h"

#include <filesystem>

#include "Core/CApplication.h"
#include "Core/CInstanceRoot.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CObject.h"
#include "EmberlineResources.h"
#include "support/LogCapture.h"

namespace qln {
namespace {

using EmberlineApplicationTest = test::EmberlineAppFixture;

TEST_F(EmberlineApplicationTest, InstanceRootReachesTheProjectAndInstantiatesThePluginTemplate) {
  ASSERT_FALSE(initError) << initError->message();
  EXPECT_EQ(log.count("loadXMLData \"SharedData.xml\" init time: "), 1u);

  std::unique_ptr<CInstanceRoot> root;
  CObject* plugin = nullptr;
  ASSERT_FALSE(instantiatePlugin(root, plugin));
  CObject* project = root->findObject("shared::project");
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->getAttr("app-name"), "Emberline");
  EXPECT_EQ(project->getAttr("app-version"), "2.8");
  EXPECT_EQ(root->findObject("plugin"), plugin);
  EXPECT_EQ(plugin->lifeState(), CObject::kStateChildsInitialised);
}

TEST_F(EmberlineApplicationTest, EmbeddedColourNameDefaultIsServedByTheLocalStore) {
  ASSERT_FALSE(initError);
  std::vector<std::uint8_t> content;
  ASSERT_FALSE(CApplication::instance()->appData("local")->readItem("uicolor-name", content));
  CMemoryReaderStatic reader(content.data(), content.size());
  std::string name;
  ASSERT_FALSE(reader.readString(name));
  EXPECT_EQ(name, "Gray");
}

}  // namespace
}  // namespace qln

/*
 * Checks the started Emberline application through the shared fixture. The shared data loads once,
 * and an instance root reaches the project's attributes and brings the plugin template to its
 * initialised state. The stores serve the embedded defaults, and each shipped item resolves from
 * the plugin's parameter registry with its store and name. The last test rebuilds the application
 * once for each broken triode-model store, so every case starts from a fresh create and init
 * against the temporary data folder. Calls return an error value that is empty on success, which
 * is why they are checked with ASSERT_FALSE.
 */
#include <gtest/gtest.h>

#include "support/EmberlineApp.h"
#include "support/EmberlineAppFixture.h"

#include "support/TempPath.h"

#include <filesystem>
#include <fstream>
#include <optional>

#include <sys/stat.h>

#include "Audio/CAudioParamRegistry.h"
#include "Core/CAppData.h"
#include "Core/CAppDataItem.h"
#include "Core/CApplication.h"
#include "Core/CInstanceRoot.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CObject.h"
#include "EmberlineCreatorTables.h"
#include "EmberlineResources.h"
#include "support/LogCapture.h"

namespace qln::test {
namespace {

using EmberlineApplicationTest = test::EmberlineAppFixture;

TEST_F(EmberlineApplicationTest, InstanceRootReachesTheProjectAndInstantiatesThePluginTemplate) {
  ASSERT_FALSE(initError) << initError->message();
  // Init must write exactly one timing line for loading the shared data.
  EXPECT_EQ(log.count("loadXMLData \"SharedData.xml\" init time: "), 1u);

  std::unique_ptr<CInstanceRoot> root;
  CObject* plugin = nullptr;
  ASSERT_FALSE(instantiateEmberlinePlugin(root, plugin));
  CObject* project = root->findObject("shared::project");
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->getAttr("app-name"), "Emberline");
  EXPECT_EQ(project->getAttr("app-version"), "2.8");
  EXPECT_EQ(root->findObject("plugin"), plugin);
  // Finding the plugin by name under the root must give the same object, and that object has
  // reached the state in which its children are initialised.
  EXPECT_EQ(plugin->lifeState(), CObject::kStateChildsInitialised);
}

TEST_F(EmberlineApplicationTest, EmbeddedColourNameDefaultIsServedByTheLocalStore) {
  ASSERT_FALSE(initError);
  std::vector<std::uint8_t> content;
  ASSERT_FALSE(CApplication::instance()->appData("local")->readItem("uicolor-name", content));
  // The item's bytes hold a serialised string, so they are read back through the memory reader.
  CMemoryReaderStatic reader(content.data(), content.size());
  std::string name;
  ASSERT_FALSE(reader.readString(name));
  EXPECT_EQ(name, "Gray");
}

// The five items the product ships defaults for are declared in its shared
// definitions, each in its store, and resolve from an instance's objects.
TEST_F(EmberlineApplicationTest, ShippedDeclarationsResolveEachEmbeddedItem) {
  ASSERT_FALSE(initError) << initError->message();
  std::unique_ptr<CInstanceRoot> root;
  CObject* plugin = nullptr;
  ASSERT_FALSE(instantiateEmberlinePlugin(root, plugin));
  CObject* registry = plugin->findObject("plugin.param-registry-koren");
  ASSERT_NE(registry, nullptr);
  // Six entries cover five items, because the slash-prefixed name must resolve to the same local
  // item as its plain form.
  const std::pair<const char*, const char*> items[] = {
      {"koren-presets", "local"}, {"/koren-presets", "local"},  {"uicolor-presets", "global"},
      {"uicolor-name", "local"},  {"uicolor-palette", "local"}, {"ui-palette-cache", "local"},
  };
  for (const auto& [name, store] : items) {
    SCOPED_TRACE(name);
    std::optional<CAppDataItem> item;
    ASSERT_FALSE(CAppDataItem::find(*registry, name, item));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->store().storageType(), store);
    // A leading slash is dropped from the resolved name: "/koren-presets" must come back as
    // "koren-presets", while "uicolor-name" stays as given.
    EXPECT_EQ(item->name(), std::string_view(name).substr(name[0] == '/' ? 1 : 0));
    std::vector<std::uint8_t> content;
    // Each item must read without error, and its content is then discarded.
    EXPECT_FALSE(item->read(content));
  }
}

// Whatever sits in place of the user's triode-model store, an instance is
// made at once with the shipped models and the problem is reported.
TEST_F(EmberlineApplicationTest, UnreadableTriodeStoreIsReportedAndTheShippedModelsStand) {
  namespace fs = std::filesystem;
  const fs::path store = folder / "Quillon" / "Audio Plug-Ins" / "Emberline" / "koren-presets";
  const std::pair<const char*, void (*)(const fs::path&)> cases[] = {
      {"fifo", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
      {"folder", [](const fs::path& at) { fs::create_directory(at); }},
      {"oversized",
       [](const fs::path& at) {
         { std::ofstream(at, std::ios::binary) << "x"; }
         // The file ends one byte past the item size limit, and resize_file pads the one-byte file
         // with zeros.
         fs::resize_file(at, CAppData::kMaxItemFileBytes + 1);
       }},
  };
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    // Each case tears the application down and creates it again, so the broken store is met during
    // init.
    CApplication::destroy();
    fs::create_directories(store.parent_path());
    make(store);
    // The log is cleared so that the ignored-file message counted below comes from this case's
    // start only.
    log.clear();
    CApplicationSetup setup;
    setup.creatorTables = emberlineCreatorTables();
    setup.resources = emberlineResourceDirectory();
    setup.dataFolder = folder.string();
    ASSERT_FALSE(CApplication::create(setup));
    ASSERT_FALSE(CApplication::instance()->init());
    std::unique_ptr<CInstanceRoot> root;
    CObject* plugin = nullptr;
    ASSERT_FALSE(instantiateEmberlinePlugin(root, plugin));
    auto* koren =
        dynamic_cast<CAudioParamRegistry*>(plugin->findObject("plugin.param-registry-koren"));
    ASSERT_NE(koren, nullptr);
    // The seven shipped models stand despite the broken store.
    EXPECT_EQ(koren->storedBank().size(), 7u);
    EXPECT_GE(log.count("Application data file '" + store.string() + "' ignored: "), 1u);
    // The instance is released before the next case destroys the application. The store path is
    // then removed so that the next case can create its own kind of entry there.
    root.reset();
    fs::remove(store);
  }
}

}  // namespace
}  // namespace qln::test

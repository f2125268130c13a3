#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "Core/CApplication.h"
#include "Core/CInstanceRoot.h"
#include "EmberlineCreatorTables.h"
#include "EmberlineResources.h"
#include "support/LogCapture.h"
#include "support/TempPath.h"

namespace qln::test {

// The application as the module starts it: the product's resources, its
// shared definitions and a private data folder. The init error is kept for
// the tests to check.
class EmberlineAppFixture : public ::testing::Test {
 protected:
  EmberlineAppFixture() {
    folder = uniqueTempPath("qln-emberline");
    CApplicationSetup setup;
    setup.creatorTables = emberlineCreatorTables();
    setup.resources = emberlineResourceDirectory();
    setup.dataFolder = folder.string();
    EXPECT_FALSE(CApplication::create(setup));
    initError = CApplication::instance()->init();
  }
  // An instance root with the product's plug-in template instantiated as
  // "plugin", as the module does for each plug-in instance.
  CErrorPtr instantiatePlugin(std::unique_ptr<CInstanceRoot>& root, CObject*& plugin) {
    QLN_TRY(CApplication::instance()->initRootObject(root, ""));
    const std::string pluginTag = root->findObject("shared::audio")->getAttr("plugin-tag");
    QLN_TRY(root->createChild(CObject::CTemplateRequest{pluginTag, "plugin"}, plugin));
    return nullptr;
  }
  ~EmberlineAppFixture() override {
    CApplication::destroy();
    std::filesystem::remove_all(folder);
  }

  LogCapture log;
  std::filesystem::path folder;
  CErrorPtr initError;
};

}  // namespace qln::test

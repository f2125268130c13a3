/*
 * Starts the application and instantiates the plug-in the way the module does, for tests.
 * startEmberlineApplication must succeed first, because instantiateEmberlinePlugin works through
 * CApplication::instance() and the shared definitions it loaded. pluginCollector then looks up the
 * collector inside the instantiated plug-in. Each framework step's error is handed back through
 * QLN_TRY.
 */
#include "support/EmberlineApp.h"

#include <string>

#include "Audio/CAudioParamCollector.h"
#include "Core/CApplication.h"
#include "Core/CInstanceRoot.h"
#include "Core/CObject.h"
#include "EmberlineCreatorTables.h"
#include "EmberlineResources.h"

namespace qln::test {
namespace {

// Where the shared definitions name the plug-in's template, and the names
// the instance and its collector take.
constexpr const char* kSharedAudio = "shared::audio";
constexpr const char* kAttrPluginTag = "plugin-tag";
constexpr const char* kPluginName = "plugin";
constexpr const char* kCollectorPath = "plugin.param-collector";

}  // namespace

CErrorPtr startEmberlineApplication(const std::filesystem::path& dataFolder) {
  CApplicationSetup setup;
  // The product's own creator tables and resources, so the objects built are the ones the module
  // builds.
  setup.creatorTables = emberlineCreatorTables();
  setup.resources = emberlineResourceDirectory();
  setup.dataFolder = dataFolder.string();
  QLN_TRY(CApplication::create(setup));
  QLN_TRY(CApplication::instance()->init());
  return nullptr;
}

CErrorPtr instantiateEmberlinePlugin(std::unique_ptr<CInstanceRoot>& root, CObject*& plugin) {
  QLN_TRY(CApplication::instance()->initRootObject(root, ""));
  // The template comes from the shared audio object's plugin-tag attribute, so the test
  // instantiates whichever template the definitions name.
  const std::string pluginTag = root->findObject(kSharedAudio)->getAttr(kAttrPluginTag);
  QLN_TRY(root->createChild(CObject::CTemplateRequest{pluginTag, kPluginName}, plugin));
  return nullptr;
}

CAudioParamCollector* pluginCollector(CObject& plugin) {
  // dynamic_cast gives null when the object found there is not a CAudioParamCollector.
  return dynamic_cast<CAudioParamCollector*>(plugin.findObject(kCollectorPath));
}

}  // namespace qln::test

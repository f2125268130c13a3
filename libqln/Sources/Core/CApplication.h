#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "Core/CAppData.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CError.h"
#include "Core/CResourceMap.h"

namespace qln {

class CInstanceRoot;
class CObject;

// What the module hands the application when it is loaded.
struct CApplicationSetup {
  // The module's resource directory; may be null.
  const CResourceEntry* resources = nullptr;
  // The creator tables of the classes above the framework, registered in
  // this order before the framework's own; the product owns the list, so the
  // framework knows nothing of the areas built on it. Not owned.
  std::span<const CCreatorRecord* const> creatorTables;
  // The definitions loaded into the shared tree at init; empty loads none.
  std::string sharedDefinition = "SharedData.xml";
  // Base of the application-data stores; empty means the platform's
  // per-user data folder.
  std::string dataFolder;
};

// The one application object of a loaded module. It owns what every plug-in
// instance and editor of the module shares: the creator registry, the
// resource map, the shared object tree (reached by "shared::" paths), the
// application-data stores and the instance registry. Created when the module
// loads and destroyed when it unloads, on the [host main thread]; the
// accessors are [any thread] once init has run.
class CApplication {
 public:
  static constexpr const char* kMsgSharedObjectExists =
      "@qlnstr_CApplication_initSharedObject Shared object already exists.";
  static constexpr const char* kMsgNoSharedObject =
      "@qlnstr_CApplication_initRootObject No shared object created.";
  static constexpr const char* kMsgAlreadyCreated =
      "@qlnstr_CApplication_create_AlreadyCreated The application object already exists.";
  static constexpr const char* kLogInitializing = "Initializing application...";
  static constexpr const char* kLogNoFrequency = "Cannot query performance frequency.";
  // Counts per second assumed when the platform cannot say.
  static constexpr std::uint64_t kFallbackFrequency = 1'000'000;

  // Module load: creates the application with its stores and timing values.
  static CErrorPtr create(const CApplicationSetup& setup);
  // Module unload: releases the shared tree and everything else.
  static void destroy();
  // Null before create and after destroy.
  static CApplication* instance();

  CApplication(const CApplication&) = delete;
  CApplication& operator=(const CApplication&) = delete;
  ~CApplication();

  // Registers the creator tables, maps the resources and loads the shared
  // tree. Errors are also written to the debug log.
  CErrorPtr init();

  // Creates the shared object and, for a non-empty name, loads that definition
  // into it; otherwise runs its own initialisation.
  CErrorPtr initSharedObject(std::string_view definitionName);
  // Creates an instance root registered under the next instance id and, for
  // a non-empty name, loads that definition into it. The caller owns it.
  CErrorPtr initRootObject(std::unique_ptr<CInstanceRoot>& root, std::string_view definitionName);

  CObject* sharedObject() const { return sharedRoot.get(); }
  CCreatorRegistry& creators() { return registry; }
  CResourceMap& resources() { return resourceMap; }
  // The store of a storage type ("global", "group", "local"); null otherwise.
  CAppData* appData(std::string_view storageType);
  // The store whose default-resource prefix starts `resourceName`; null when none does.
  CAppData* appDataOfResource(std::string_view resourceName);

  std::uint64_t counterFrequency() const { return frequency; }
  std::uint64_t startReference() const { return start; }
  unsigned processorCount() const { return processors; }
  // Number of instance roots alive.
  std::size_t instanceCount() const;

 private:
  friend class CInstanceRoot;

  explicit CApplication(const CApplicationSetup& setup);
  CErrorPtr registerCreatorTables();
  void unregisterInstance(std::uint32_t id);

  const CApplicationSetup setup;
  std::uint64_t frequency;
  std::uint64_t start;
  unsigned processors;
  CCreatorRegistry registry;
  CResourceMap resourceMap;
  CAppDataGlobal globalData;
  CAppDataGroup groupData;
  CAppDataLocal localData;
  std::unique_ptr<CObject> sharedRoot;

  mutable std::mutex instancesLock;
  std::uint32_t lastInstanceId = 0;
  std::map<std::uint32_t, CInstanceRoot*> instances;
};

}  // namespace qln

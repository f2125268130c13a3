/*
 * Runs the module-wide application object, a single instance published through an atomic pointer,
 * built by create and torn down by destroy. Construction fixes timing values and points the three
 * application-data stores at a configured base. init then activates the creator registry and the
 * resource map and builds the shared object tree, after which initRootObject builds instance roots
 * registered by id under a lock. The destructor clears the global registrations before the members
 * themselves are destroyed.
 */
#include "Core/CApplication.h"

#include <atomic>
#include <thread>

#include "Core/CClock.h"
#include "Core/CCoreCreators.h"
#include "Core/CDebugLog.h"
#include "Core/CInstanceRoot.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"
#include "Core/CTemplateStore.h"
#include "Core/CTimerQueue.h"
#include "Core/CXMLDataLoader.h"

namespace qln {

namespace {

// Read by instances' threads while another thread may start or end it.
std::atomic<CApplication*> gApplication{nullptr};

}  // namespace

CApplication::CApplication(const CApplicationSetup& applicationSetup)
    : setup(applicationSetup),
      frequency(CClock::frequency()),
      start(CClock::startReference()),
      processors(std::thread::hardware_concurrency()) {
  // A platform that reports no counter frequency gets kFallbackFrequency after a log line, so
  // counterFrequency never returns zero.
  if (frequency == 0) {
    CDebugLog::instance().writeLine(kLogNoFrequency);
    frequency = kFallbackFrequency;
  }
  // hardware_concurrency may return 0 when the count is unknown; processorCount is kept at least
  // 1.
  if (processors == 0) processors = 1;
  CSystem::open();
  // Without a configured folder the stores keep the base they were constructed with.
  if (!setup.dataFolder.empty()) {
    for (CAppData* store : {static_cast<CAppData*>(&globalData), static_cast<CAppData*>(&groupData),
                            static_cast<CAppData*>(&localData)}) {
      store->setBaseFolder(setup.dataFolder);
    }
  }
}

CApplication::~CApplication() {
  // The shared tree goes first: its objects may still look up the registry.
  CObject::setSharedRoot(nullptr);
  sharedRoot.reset();
  CTemplateStore::instance().clear();
  // Timers post to the system queue, so the queue closes after them.
  CTimerQueue::instance().shutdown();
  CSystem::shutdown();
  // Each global is cleared only while it still points at this object's member, so one made active
  // elsewhere is left in place.
  if (CCreatorRegistry::active() == &registry) CCreatorRegistry::setActive(nullptr);
  if (CResourceMap::active() == &resourceMap) CResourceMap::setActive(nullptr);
}

CErrorPtr CApplication::create(const CApplicationSetup& setup) {
  // A second create fails and leaves the existing application untouched.
  if (gApplication.load()) return QLN_ERROR(kMsgAlreadyCreated);
  gApplication.store(new CApplication(setup));
  return nullptr;
}

// The application stays reachable while it is destroyed: releasing the
// shared tree may still look it up.
void CApplication::destroy() {
  // Deleting null does nothing, so destroy without an application, or twice, only stores null
  // again.
  delete gApplication.load();
  gApplication.store(nullptr);
}

CApplication* CApplication::instance() {
  return gApplication;
}

CErrorPtr CApplication::init() {
  CDebugLog::instance().writeLine(kLogInitializing);
  // Resources are mapped and the shared tree loaded only when every creator table registered; the
  // first error stops the chain.
  CErrorPtr error = registerCreatorTables();
  if (!error) {
    resourceMap.addDirectory(setup.resources);
    CResourceMap::setActive(&resourceMap);
    error = initSharedObject(setup.sharedDefinition);
  }
  if (error) {
    error->writeToLog();
    return QLN_PASS(error);
  }
  return nullptr;
}

CErrorPtr CApplication::registerCreatorTables() {
  // The registry is active before any table registers and stays active if one fails; product
  // tables go in first, the core table last, and a failing table stops those after it.
  CCreatorRegistry::setActive(&registry);
  for (const CCreatorRecord* table : setup.creatorTables) {
    QLN_TRY(registry.registerCreators(table));
  }
  QLN_TRY(registry.registerCreators(CCoreCreators::table()));
  return nullptr;
}

CErrorPtr CApplication::initSharedObject(std::string_view definitionName) {
  if (sharedRoot) return QLN_ERROR(kMsgSharedObjectExists);
  auto root = std::make_unique<CObject>();
  // Paths into the shared tree must resolve while its objects initialise.
  CObject::setSharedRoot(root.get());
  CErrorPtr error;
  if (!definitionName.empty()) error = CXMLDataLoader::loadXMLData(definitionName, *root, 0);
  if (!error) error = root->initialize();
  // On failure the global is unpublished before `root` deletes the tree on return, and sharedRoot
  // stays empty, so a later call may try again.
  if (error) {
    CObject::setSharedRoot(nullptr);
    return QLN_PASS(error);
  }
  sharedRoot = std::move(root);
  return nullptr;
}

CErrorPtr CApplication::initRootObject(std::unique_ptr<CInstanceRoot>& root,
                                       std::string_view definitionName) {
  if (!sharedRoot) return QLN_ERROR(kMsgNoSharedObject);
  std::unique_ptr<CInstanceRoot> created;
  {
    std::lock_guard guard(instancesLock);
    // Ids are taken under the lock and start at 1; the root is registered before its definition
    // loads.
    created = std::make_unique<CInstanceRoot>(++lastInstanceId, *this);
    instances[created->instanceId()] = created.get();
  }
  if (!definitionName.empty()) {
    // On a load or initialise failure `root` is not assigned and the new root is released with
    // `created`.
    QLN_TRY(CXMLDataLoader::loadXMLData(definitionName, *created, 0));
    QLN_TRY(created->initialize());
  }
  root = std::move(created);
  return nullptr;
}

void CApplication::unregisterInstance(std::uint32_t id) {
  std::lock_guard guard(instancesLock);
  // Erasing an id that is not registered changes nothing.
  instances.erase(id);
}

std::size_t CApplication::instanceCount() const {
  std::lock_guard guard(instancesLock);
  return instances.size();
}

CAppData* CApplication::appData(std::string_view storageType) {
  for (CAppData* store : {static_cast<CAppData*>(&globalData), static_cast<CAppData*>(&groupData),
                          static_cast<CAppData*>(&localData)}) {
    // Linear search over the stores in global, group, local order; the first match wins.
    if (store->storageType() == storageType) return store;
  }
  return nullptr;
}

CAppData* CApplication::appDataOfResource(std::string_view resourceName) {
  for (CAppData* store : {static_cast<CAppData*>(&globalData), static_cast<CAppData*>(&groupData),
                          static_cast<CAppData*>(&localData)}) {
    // The first store, in the same order, whose prefix begins the name is chosen; "AppDataGroup_x"
    // selects the group store.
    if (resourceName.starts_with(store->resourcePrefix())) return store;
  }
  return nullptr;
}

}  // namespace qln

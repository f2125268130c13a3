/*
 * Turns an "appdata" declaration in the object trees into a handle on one item of one
 * application-data store. find locates the declaring object, and parse splits its file text, picks
 * the store by resource prefix and checks that the relative path lands on that item's file. The
 * item keeps only a store pointer and a name, and its reads and writes go straight to that store.
 */
#include "Core/CAppDataItem.h"

#include <filesystem>

#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Core/CUtf8Path.h"

namespace qln {

namespace {

// Relative files are taken from this store's folder.
constexpr const char* kRelativeBaseStore = "group";
constexpr char kThisObject = '.';

// A plain file name: no folder part, not "." or "..".
bool isPlainName(std::string_view name) {
  // Rejects '/', '\\' and ':', so names such as "a/b" or "C:x" fail, as do the empty name, "." and
  // "..".
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string_view::npos;
}

// The object holding the declaration at `path` below `scope`, if it declares one.
CObject* declarationBelow(CObject* scope, std::string_view path) {
  if (scope == nullptr) return nullptr;
  // Two lookups: first the object at `path`, then the "appdata" object found from it; either one
  // missing gives null.
  CObject* holder = scope->findObject(kThisObject + std::string(path));
  if (holder == nullptr) return nullptr;
  return holder->findObject(kThisObject + std::string(CAppDataItem::kDeclarationName));
}

CObject* findDeclaration(CObject& asking, std::string_view storeName) {
  CObject* shared = CObject::sharedRoot();
  // A root-marked name such as "/presets" is tried as "presets" from the asking tree's root, then
  // from the shared root.
  if (!storeName.empty() && storeName.front() == CAppDataItem::kRootMark) {
    storeName.remove_prefix(1);
    CObject* found = declarationBelow(asking.root(), storeName);
    return found ? found : declarationBelow(shared, storeName);
  }
  // Nearest scope wins: with `asking` at a/b/c, the name is tried under c, then b, then a, then
  // that tree's root.
  for (CObject* scope = &asking; scope != nullptr; scope = scope->parent()) {
    if (CObject* found = declarationBelow(scope, storeName)) return found;
  }
  // When the asking object lives in the shared tree, the loop already reached the shared root, so
  // it is not searched twice.
  return asking.root() == shared ? nullptr : declarationBelow(shared, storeName);
}

}  // namespace

CErrorPtr CAppDataItem::parse(std::string_view fileText, CApplication& application,
                              CAppDataItem& item) {
  // Exactly one separator with text on both sides: "x|", "|y" and "x|y|z" all fail as malformed.
  const std::size_t bar = fileText.find(kFileSeparator);
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == fileText.size() ||
      fileText.find(kFileSeparator, bar + 1) != std::string_view::npos) {
    return QLN_ERROR(kMsgMalformed, fileText);
  }
  const std::string_view relative = fileText.substr(0, bar);
  const std::string_view resource = fileText.substr(bar + 1);
  CAppData* store = application.appDataOfResource(resource);
  if (store == nullptr) return QLN_ERROR(kMsgUnknownStore, resource);
  // The chosen store's prefix starts the resource, so the rest is the item name;
  // "AppDataGlobal_uicolor-presets" gives "uicolor-presets".
  const std::string_view name = resource.substr(store->resourcePrefix().size());
  CAppData* base = application.appData(kRelativeBaseStore);
  namespace fs = std::filesystem;
  // lexically_normal folds "." and ".." in the text alone, without touching the disk, so both
  // paths are compared as written.
  const fs::path declared =
      (CUtf8Path::toPath(base->folder()) / CUtf8Path::toPath(relative)).lexically_normal();
  const fs::path expected =
      (CUtf8Path::toPath(store->folder()) / CUtf8Path::toPath(name)).lexically_normal();
  if (!isPlainName(name) || declared != expected) {
    return QLN_ERROR(kMsgFileMismatch, relative, name, store->storageType());
  }
  item.itemStore = store;
  item.itemName = name;
  return nullptr;
}

CErrorPtr CAppDataItem::find(CObject& asking, std::string_view storeName,
                             std::optional<CAppDataItem>& found) {
  // Cleared first, so every return without an item, including the error-free ones, leaves `found`
  // empty.
  found.reset();
  CApplication* application = CApplication::instance();
  CObject* declaration = findDeclaration(asking, storeName);
  if (application == nullptr || declaration == nullptr) return nullptr;
  CAppDataItem item;
  if (CErrorPtr error = parse(declaration->getAttr(kAttrFile), *application, item)) {
    error->setContext(declaration->fullName());
    return QLN_PASS(error);
  }
  found = std::move(item);
  return nullptr;
}

CErrorPtr CAppDataItem::read(std::vector<std::uint8_t>& content) const {
  QLN_TRY(itemStore->readItem(itemName, content));
  return nullptr;
}

CErrorPtr CAppDataItem::readDefault(std::vector<std::uint8_t>& content) const {
  QLN_TRY(itemStore->readEmbeddedItem(itemName, content));
  return nullptr;
}

CErrorPtr CAppDataItem::read(std::span<const std::uint32_t> blockIds,
                             std::vector<std::uint8_t>& content) const {
  QLN_TRY(itemStore->readItem(itemName, blockIds, content));
  return nullptr;
}

// The caller chooses the block ID; the store derives the file from the item name fixed at parse
// time.
CErrorPtr CAppDataItem::write(std::uint32_t blockId, std::span<const std::uint8_t> content) const {
  QLN_TRY(itemStore->writeItem(itemName, blockId, content));
  return nullptr;
}

}  // namespace qln

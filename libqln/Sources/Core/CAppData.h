#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/CError.h"

namespace qln {

// One application-data store: a folder under the user's application-data
// base and a resource-name prefix for the defaults embedded in the module.
// A store holds named items (each a compressed data block, the user's file
// taking precedence over the embedded default) and the values of the shared
// attributes bound to it, kept in its item "settings".
//
// Stores are process-wide and shared by every instance of the module;
// [any thread], guarded by the store's own lock. Listeners are called after
// the lock is released, on the thread that made the change.
class CAppData {
 public:
  // The item that holds the store's shared-attribute values.
  static constexpr const char* kSettingsItem = "settings";
  // Settings and items without an embedded default are "adat" blocks.
  static constexpr char kDataBlockId[] = "adat";
  static constexpr std::uint32_t kSettingsVersion = 1;
  // The maker's and the product's folders, shared by the stores and by the
  // other per-user folders of the product (its log).
  static constexpr const char* kMakerFolder = "Quillon";
  static constexpr const char* kGroupFolder = "Audio Plug-Ins";
  static constexpr const char* kProductFolder = "Emberline";
  // A user's item file above this size is not read: items are small, and a
  // huge or endless file must not exhaust memory.
  static constexpr std::uint64_t kMaxItemFileBytes = 16u << 20;
  // Nor is one whose block inflates to more than this.
  static constexpr std::uint32_t kMaxItemBytes = 64u << 20;

  static constexpr const char* kMsgSettingsVersion =
      "@qlnstr_CAppData_loadSettings_Version Unsupported settings version %1 in '%2'.";
  static constexpr const char* kMsgNoItem =
      "@qlnstr_CAppData_readItem_NoItem Application data item '%1' has neither a file ('%2') nor "
      "an embedded default.";
  static constexpr const char* kMsgItemTooLarge =
      "@qlnstr_CAppData_readItem_TooLarge Application data file '%1' holds %2 bytes, at most %3 "
      "are read.";
  static constexpr const char* kLogCorruptFile = "Application data file '%s' ignored: %s";

  // Told when a value of the store changes.
  class CListener {
   public:
    virtual ~CListener() = default;
    virtual void onAppDataChanged(CAppData& store, std::string_view key) = 0;
  };

  CAppData(const CAppData&) = delete;
  CAppData& operator=(const CAppData&) = delete;
  virtual ~CAppData() = default;

  // "global", "group" or "local".
  const std::string& storageType() const { return type; }
  // The store's folder: the base followed by the store's sub-folders.
  std::string folder() const;
  const std::string& resourcePrefix() const { return prefix; }
  // Where the stores live; the platform's per-user data folder by default.
  void setBaseFolder(std::string_view base);

  // The item's content: the user's file when it holds a valid block, else the
  // embedded default "<prefix><name>". A user file that is corrupt, too large
  // or no regular file is logged as a warning and left in place. Fails only
  // when neither exists or the default is unreadable. The block must carry
  // the ID of the item's default ("adat" without one).
  CErrorPtr readItem(std::string_view name, std::vector<std::uint8_t>& content);
  // The same, accepting a block with any of `blockIds`.
  CErrorPtr readItem(std::string_view name, std::span<const std::uint32_t> blockIds,
                     std::vector<std::uint8_t>& content);
  // The embedded default alone, for a reader that refuses the user's file.
  CErrorPtr readEmbeddedItem(std::string_view name, std::vector<std::uint8_t>& content) const;
  // Writes the item's user file atomically, with the block ID of its default.
  CErrorPtr writeItem(std::string_view name, std::span<const std::uint8_t> content);
  // The same with the block ID given.
  CErrorPtr writeItem(std::string_view name, std::uint32_t blockId,
                      std::span<const std::uint8_t> content);

  // A shared-attribute value; empty when the store has none.
  std::optional<std::string> value(std::string_view key);
  // Stores and persists a value, then tells the key's listeners. Setting the
  // value a key already has changes nothing.
  CErrorPtr setValue(std::string_view key, std::string_view newValue);

  // Not owned; must be removed before it is destroyed. Removal waits for a
  // notification in progress.
  void addListener(std::string_view key, CListener& listener);
  void removeListener(CListener& listener);

  // The platform's per-user application-data folder.
  static std::string platformBaseFolder();
  // The platform's per-user folder for state such as logs: $XDG_STATE_HOME,
  // else ~/.local/state; the local application-data folder on Windows. Empty
  // when the user has none.
  static std::string platformStateFolder();

 protected:
  CAppData(std::string storageType, std::vector<std::string> subFolders,
           std::string resourcePrefix);

 private:
  std::string itemPath(std::string_view name) const;
  std::uint32_t blockIdOf(std::string_view name) const;
  CErrorPtr readUserItem(std::string_view name, std::span<const std::uint32_t> blockIds,
                         std::vector<std::uint8_t>& content) const;
  CErrorPtr readEmbeddedItem(std::string_view name, std::span<const std::uint32_t> blockIds,
                             std::vector<std::uint8_t>& content) const;
  void loadSettingsOnce();
  CErrorPtr parseSettings(const std::vector<std::uint8_t>& content);
  std::vector<std::uint8_t> serializeSettings() const;
  void notify(std::string_view key);

  const std::string type;
  const std::vector<std::string> folders;
  const std::string prefix;
  std::string base;

  std::mutex lock;
  // Held while listeners run, so removing a listener waits for them; a
  // listener may change values again, hence recursive.
  std::recursive_mutex notifyLock;
  bool settingsLoaded = false;
  std::map<std::string, std::string, std::less<>> settings;
  std::multimap<std::string, CListener*, std::less<>> listeners;
};

// The store shared by every product of the maker.
class CAppDataGlobal : public CAppData {
 public:
  CAppDataGlobal();
};

// The store shared by the maker's audio plug-ins.
class CAppDataGroup : public CAppData {
 public:
  CAppDataGroup();
};

// The store of this product alone.
class CAppDataLocal : public CAppData {
 public:
  CAppDataLocal();
};

}  // namespace qln

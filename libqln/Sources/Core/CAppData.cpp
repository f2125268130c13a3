/*
 * Keeps application data under a platform base folder plus fixed subfolders. An item is a
 * compressed block, read from the user's file when one exists and reads, else from an embedded
 * default found by resource prefix plus name, and written through CAtomicFile. Settings are one
 * such item, a versioned list of key/value strings loaded lazily into a map under `lock`; setValue
 * rewrites the whole record and then tells the listeners for that key, with `notifyLock` keeping
 * notifications one at a time.
 */
#include "Core/CAppData.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Core/CAtomicFile.h"
#include "Core/CDebugLog.h"
#include "Core/CFileReader.h"
#include "Core/CLittleEndian.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CResourceMap.h"
#include "Core/CUtf8Path.h"
#include "Core/CWriteSeqBuffer.h"

namespace qln {

namespace {

constexpr const char* kStorageGlobal = "global";
constexpr const char* kStorageGroup = "group";
constexpr const char* kStorageLocal = "local";

// Reads a compressed block whose ID is any of `blockIds`; one with another
// ID fails with the message for the first.
CErrorPtr readBlockOf(CMemoryReaderStatic& reader, std::span<const std::uint32_t> blockIds,
                      std::vector<std::uint8_t>& content) {
  // Defaults to the first ID, then peeks the leading u32 and uses it when that read succeeds and
  // it is one of blockIds: for IDs {A, B}, a block starting with B reads as B, one starting with C
  // is read as A and fails with A's message.
  std::uint32_t id = blockIds.front();
  std::uint32_t found = 0;
  if (!reader.readU32(found) &&
      std::find(blockIds.begin(), blockIds.end(), found) != blockIds.end())
    id = found;
  // Rewinds so the block is read from its ID.
  QLN_TRY(reader.setPosition(0));
  QLN_TRY(reader.readCompressedData(content, id));
  return nullptr;
}

}  // namespace

CAppData::CAppData(std::string storageType, std::vector<std::string> subFolders,
                   std::string resourcePrefix)
    : type(std::move(storageType)),
      folders(std::move(subFolders)),
      prefix(std::move(resourcePrefix)),
      base(platformBaseFolder()) {}

// Global data sits in the maker's folder only; group adds the group folder, local also the product
// folder.
CAppDataGlobal::CAppDataGlobal() : CAppData(kStorageGlobal, {kMakerFolder}, "AppDataGlobal_") {}

CAppDataGroup::CAppDataGroup()
    : CAppData(kStorageGroup, {kMakerFolder, kGroupFolder}, "AppDataGroup_") {}

CAppDataLocal::CAppDataLocal()
    : CAppData(kStorageLocal, {kMakerFolder, kGroupFolder, kProductFolder}, "AppDataLocal_") {}

// An unset or empty variable counts as absent; with none the base is an empty string and the
// folders come out relative.
std::string CAppData::platformBaseFolder() {
#if defined(_WIN32)
  // The roaming application-data folder.
  if (const char* appData = std::getenv("APPDATA"); appData && *appData) return appData;
  return std::string();
#else
  // XDG_DATA_HOME wins, else HOME/.local/share.
  if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome) return dataHome;
  if (const char* home = std::getenv("HOME"); home && *home) {
    return CUtf8Path::toString(CUtf8Path::toPath(home) / ".local" / "share");
  }
  return std::string();
#endif
}

std::string CAppData::platformStateFolder() {
#if defined(_WIN32)
  if (const char* local = std::getenv("LOCALAPPDATA"); local && *local) return local;
  return std::string();
#else
  // The same order as the base folder, with XDG_STATE_HOME and HOME/.local/state.
  if (const char* stateHome = std::getenv("XDG_STATE_HOME"); stateHome && *stateHome) {
    return stateHome;
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return CUtf8Path::toString(CUtf8Path::toPath(home) / ".local" / "state");
  }
  return std::string();
#endif
}

void CAppData::setBaseFolder(std::string_view newBase) {
  // Cached settings are dropped so the next value or setValue reloads from the new folder;
  // listeners are not told.
  std::lock_guard guard(lock);
  base = newBase;
  settingsLoaded = false;
  settings.clear();
}

std::string CAppData::folder() const {
  std::filesystem::path path = CUtf8Path::toPath(base);
  for (const std::string& sub : folders) path /= CUtf8Path::toPath(sub);
  return CUtf8Path::toString(path);
}

std::string CAppData::itemPath(std::string_view name) const {
  return CUtf8Path::toString(CUtf8Path::toPath(folder()) / CUtf8Path::toPath(name));
}

// Items keep the ID of their embedded default, so a user file and the
// default read the same way.
std::uint32_t CAppData::blockIdOf(std::string_view name) const {
  const CResourceMap* map = CResourceMap::active();
  const CResourceMap::CResource* embedded = map ? map->find(prefix + std::string(name)) : nullptr;
  // The first four bytes of the embedded default, little-endian, are its block ID; a missing or
  // shorter default falls back to kDataBlockId.
  if (embedded && embedded->size >= CLittleEndian::kU32Bytes) {
    return CLittleEndian::loadU32(embedded->data);
  }
  return CLittleEndian::packChars(kDataBlockId);
}

// The whole file is read first, bounded, so that a special or endless file
// never blocks or exhausts memory; the block is then parsed from memory.
CErrorPtr CAppData::readUserItem(std::string_view name, std::span<const std::uint32_t> blockIds,
                                 std::vector<std::uint8_t>& content) const {
  const std::string path = itemPath(name);
  CFileReader file;
  QLN_TRY(file.openRegular(path, kMaxItemFileBytes));
  std::uint64_t size = 0;
  QLN_TRY(file.getSize(size));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  QLN_TRY(file.read(bytes.data(), bytes.size()));
  constexpr std::size_t kLengthAt = CLittleEndian::kU32Bytes;
  // The u32 after the block ID is the declared length, checked against kMaxItemBytes before
  // decompressing; a file under eight bytes skips the check and is left to the block reader.
  if (bytes.size() >= kLengthAt + CLittleEndian::kU32Bytes) {
    const std::uint32_t length = CLittleEndian::loadU32(bytes.data() + kLengthAt);
    if (length > kMaxItemBytes) return QLN_ERROR(kMsgItemTooLarge, path, length, kMaxItemBytes);
  }
  CMemoryReaderStatic reader(bytes.data(), bytes.size());
  QLN_TRY(readBlockOf(reader, blockIds, content));
  return nullptr;
}

CErrorPtr CAppData::readEmbeddedItem(std::string_view name, std::span<const std::uint32_t> blockIds,
                                     std::vector<std::uint8_t>& content) const {
  const CResourceMap* map = CResourceMap::active();
  const CResourceMap::CResource* embedded = map ? map->find(prefix + std::string(name)) : nullptr;
  // With no embedded default, the error names both the item and its user path.
  if (!embedded) return QLN_ERROR(kMsgNoItem, name, itemPath(name));
  CMemoryReaderStatic reader(embedded->data, embedded->size);
  QLN_TRY(readBlockOf(reader, blockIds, content));
  return nullptr;
}

CErrorPtr CAppData::readEmbeddedItem(std::string_view name,
                                     std::vector<std::uint8_t>& content) const {
  // The single ID is the embedded default's own.
  const std::uint32_t blockId = blockIdOf(name);
  QLN_TRY(readEmbeddedItem(name, std::span(&blockId, 1), content));
  return nullptr;
}

CErrorPtr CAppData::readItem(std::string_view name, std::vector<std::uint8_t>& content) {
  const std::uint32_t blockId = blockIdOf(name);
  QLN_TRY(readItem(name, std::span(&blockId, 1), content));
  return nullptr;
}

CErrorPtr CAppData::readItem(std::string_view name, std::span<const std::uint32_t> blockIds,
                             std::vector<std::uint8_t>& content) {
  const std::string path = itemPath(name);
  std::error_code failure;
  // An error from exists counts as no file; a user file that fails to read is logged and the
  // embedded default is read instead.
  if (std::filesystem::exists(CUtf8Path::toPath(path), failure)) {
    CErrorPtr error = readUserItem(name, blockIds, content);
    if (!error) return nullptr;
    CDebugLog::instance().warn(kLogCorruptFile, path.c_str(), error->message().c_str());
  }
  QLN_TRY(readEmbeddedItem(name, blockIds, content));
  return nullptr;
}

CErrorPtr CAppData::writeItem(std::string_view name, std::span<const std::uint8_t> content) {
  QLN_TRY(writeItem(name, blockIdOf(name), content));
  return nullptr;
}

CErrorPtr CAppData::writeItem(std::string_view name, std::uint32_t blockId,
                              std::span<const std::uint8_t> content) {
  // The item is compressed in memory and written in one piece.
  CWriteSeqBuffer block;
  QLN_TRY(block.writeCompressedData(content, blockId));
  std::vector<std::uint8_t> bytes;
  block.copyTo(bytes);
  QLN_TRY(CAtomicFile::write(itemPath(name), bytes));
  return nullptr;
}

std::optional<std::string> CAppData::value(std::string_view key) {
  std::lock_guard guard(lock);
  // Settings load on first access, under the lock.
  loadSettingsOnce();
  const auto found = settings.find(key);
  if (found == settings.end()) return std::nullopt;
  return found->second;
}

CErrorPtr CAppData::setValue(std::string_view key, std::string_view newValue) {
  {
    std::lock_guard guard(lock);
    loadSettingsOnce();
    const auto found = settings.find(key);
    // Setting a key to its current value writes nothing and notifies no one.
    if (found != settings.end() && found->second == newValue) return nullptr;
    std::optional<std::string> previous;
    if (found != settings.end()) previous = found->second;
    settings[std::string(key)] = newValue;
    // The whole record is rewritten on each change.
    const std::vector<std::uint8_t> record = serializeSettings();
    if (CErrorPtr error = writeItem(kSettingsItem, record)) {
      // What is held stays what is stored.
      if (previous)
        settings[std::string(key)] = *previous;
      else
        settings.erase(std::string(key));
      return QLN_PASS(error);
    }
  }
  // Listeners run after the lock is released, so they can read values.
  notify(key);
  return nullptr;
}

void CAppData::loadSettingsOnce() {
  if (settingsLoaded) return;
  // Marked loaded before reading, so a missing or damaged record is not read again until
  // setBaseFolder clears the flag.
  settingsLoaded = true;
  std::vector<std::uint8_t> content;
  // Any read error, a missing file included, leaves the settings as they are.
  if (readItem(kSettingsItem, content)) return;  // none yet
  // A record that fails to parse is logged and ignored; the next successful setValue rewrites the
  // file.
  if (CErrorPtr error = parseSettings(content)) {
    CDebugLog::instance().warn(kLogCorruptFile, itemPath(kSettingsItem).c_str(),
                               error->message().c_str());
  }
}

// Record: u32 version, u32 count, then count pairs of strings (key, value).
CErrorPtr CAppData::parseSettings(const std::vector<std::uint8_t>& content) {
  CMemoryReaderStatic reader(content.data(), content.size());
  std::uint32_t version = 0;
  QLN_TRY(reader.readU32(version));
  if (version != kSettingsVersion) {
    return QLN_ERROR(kMsgSettingsVersion, version, itemPath(kSettingsItem));
  }
  std::uint32_t count = 0;
  QLN_TRY(reader.readU32(count));
  // Parsed into a fresh map and swapped in only on success, so a truncated record changes nothing;
  // a repeated key keeps its last value.
  std::map<std::string, std::string, std::less<>> parsed;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string key, text;
    QLN_TRY(reader.readString(key));
    QLN_TRY(reader.readString(text));
    parsed[std::move(key)] = std::move(text);
  }
  settings.swap(parsed);
  return nullptr;
}

std::vector<std::uint8_t> CAppData::serializeSettings() const {
  CWriteSeqBuffer record;
  // Each write runs only while no earlier one failed; the first error is reported and the bytes
  // written so far are returned.
  CErrorPtr error = record.writeU32(kSettingsVersion);
  if (!error) error = record.writeU32(static_cast<std::uint32_t>(settings.size()));
  // The map is ordered by key, so the same settings always serialise to the same bytes.
  for (const auto& [key, text] : settings) {
    if (!error) error = record.writeString(key);
    if (!error) error = record.writeString(text);
  }
  error.report();
  std::vector<std::uint8_t> bytes;
  record.copyTo(bytes);
  return bytes;
}

void CAppData::addListener(std::string_view key, CListener& listener) {
  std::lock_guard guard(lock);
  // One listener may be registered under several keys; removeListener drops every entry for it.
  listeners.emplace(std::string(key), &listener);
}

void CAppData::removeListener(CListener& listener) {
  // Waits for a notification in progress, which may be calling this listener.
  std::lock_guard notifying(notifyLock);
  // notifyLock is taken before lock, the same order as in notify.
  std::lock_guard guard(lock);
  std::erase_if(listeners, [&](const auto& entry) { return entry.second == &listener; });
}

void CAppData::notify(std::string_view key) {
  std::lock_guard notifying(notifyLock);
  // Matching listeners are copied under lock and called outside it, while notifyLock keeps
  // removeListener waiting until the calls end.
  std::vector<CListener*> told;
  {
    std::lock_guard guard(lock);
    const auto [first, last] = listeners.equal_range(key);
    for (auto it = first; it != last; ++it) told.push_back(it->second);
  }
  for (CListener* listener : told) listener->onAppDataChanged(*this, key);
}

}  // namespace qln

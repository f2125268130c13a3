/*
 * Keeps presets of the parameters found under one hierarchy path of a parameter collector. Each
 * preset is keyed by the parameter's stored name, which is its path below that root. Capturing
 * saves each storable parameter's record into a preset. Applying first checks every entry against
 * its definition, then loads the entries and resets the storable parameters the preset leaves out.
 * A master registry also holds factory and session banks of programs with one undo slot each. An
 * enumerated one holds a stored bank and applies a preset when a selector parameter changes. Edits
 * go through runOperation, which opens an undo step, batches changes in a guard and then notifies
 * listeners; bankLock is always taken before paramMapLock, and the collector's tree lock is taken
 * inside both.
 */
#include "Audio/CAudioParamRegistry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamGuard.h"
#include "Audio/CAudioParamUndo.h"
#include "Core/CAppData.h"
#include "Core/CAppDataItem.h"
#include "Core/CApplication.h"
#include "Core/CDebugLog.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CResourceReader.h"
#include "Core/CSafeRound.h"
#include "Core/CWriteSeqBuffer.h"

namespace qln {

namespace {

// Counts one preset being applied in the collector for its whole duration,
// the delivery of its notifications included.
class CPresetLoadScope {
 public:
  // A null collector makes the scope do nothing; runOperation passes null for operations that are
  // not preset loads.
  explicit CPresetLoadScope(CAudioParamCollector* counting) : collector(counting) {
    if (collector) collector->beginPresetLoad();
  }
  ~CPresetLoadScope() {
    if (collector) collector->endPresetLoad();
  }
  // Not copyable, so each beginPresetLoad is matched by exactly one endPresetLoad.
  CPresetLoadScope(const CPresetLoadScope&) = delete;
  CPresetLoadScope& operator=(const CPresetLoadScope&) = delete;

 private:
  CAudioParamCollector* collector;
};

// Splits at every separator and drops empty pieces, so "a,,b," with ',' gives {"a", "b"} and an
// empty text gives nothing. The pieces view the caller's buffer and live only as long as it does.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    const std::size_t end = text.find(separator);
    if (end != 0) pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return pieces;
}

}  // namespace

CAudioParamRegistry::CAudioParamRegistry() = default;

// Listeners hear of the end outside the listener lock: they take their own
// locks, which are held elsewhere while this registry is called.
CAudioParamRegistry::~CAudioParamRegistry() {
  std::vector<CUpdateListener*> current;
  {
    std::lock_guard hold(listenersLock);
    current.swap(listeners);
  }
  for (CUpdateListener* listener : current) listener->onRegistryGone(*this);
}

// The first six attributes are added with no value given here; the optional object references and
// names default to empty, and the four flags to CAttrValue::kFalse.
void CAudioParamRegistry::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  const std::string empty;
  const std::string off = CAttrValue::kFalse;
  declaration.addAttrs({kAttrHierarchy, kAttrDefNameRemap, kAttrId, kAttrParamCollector,
                        kAttrPresetNaming, kAttrFile});
  for (const char* name : {kAttrParamUndo, kAttrPresetNameParam, kAttrGroupNamesParam,
                           kAttrStoreName, kAttrDefaultPreset}) {
    declaration.addAttr(name, empty);
  }
  for (const char* name :
       {kAttrIsMaster, kAttrIsEnumerated, kAttrIsElementEnum, kAttrIsGlobalParamStorable}) {
    declaration.addAttr(name, off);
  }
}

CErrorPtr CAudioParamRegistry::init() {
  QLN_TRY(CObject::init());
  // The trailing separator lets stored names be joined straight onto the path; refreshParamMap
  // strips this one character again to find the root object.
  hierarchyPath = getAttr(kAttrHierarchy) + CAudioParamCollector::kPathSeparator;
  // Remaps are read before the name parameters are looked up, because findNameParam resolves paths
  // through remapPairs; paramCollector and registryId are likewise set before the bank loads that
  // check presets against them.
  QLN_TRY(readRemaps());
  master = getAttrBool(kAttrIsMaster);
  enumerated = getAttrBool(kAttrIsEnumerated);
  elementEnum = getAttrBool(kAttrIsElementEnum);
  registryId = getAttr(kAttrId);
  globalParamStorable = getAttrBool(kAttrIsGlobalParamStorable);
  QLN_TRY(findObjectByAttr(kAttrParamCollector, paramCollector));
  presetNamingText = getAttr(kAttrPresetNaming);
  if (!getAttr(kAttrParamUndo).empty()) {
    CObject* host = nullptr;
    QLN_TRY(findObjectByAttr(kAttrParamUndo, &isA<CUndoHost>, host));
    undoHistory = &dynamic_cast<CUndoHost&>(*host).paramUndo();
  }
  QLN_TRY(findNameParam(kAttrPresetNameParam, presetName));
  QLN_TRY(findNameParam(kAttrGroupNamesParam, groupNames));
  defaultPresetName = getAttr(kAttrDefaultPreset);
  // Only an enumerated, non-master registry naming a store gets a stored bank; otherwise stored
  // stays empty and applyStoredPreset does nothing.
  if (enumerated && !master && !getAttr(kAttrStoreName).empty()) QLN_TRY(loadStoredBank());
  if (master) loadBanks();
  // Parameters created before this registry existed learn of it now; later
  // ones find it when the collector creates them.
  if (enumerated) paramCollector->attachSelectorHooks();
  return nullptr;
}

// The first malformed piece refuses the whole attribute, and remapPairs keeps its earlier
// contents; an empty attribute gives no pairs.
CErrorPtr CAudioParamRegistry::readRemaps() {
  std::vector<CAudioParamCollector::CRemap> read;
  const std::string text = getAttr(kAttrDefNameRemap);
  for (std::string_view piece : splitAt(text, kRemapListSeparator)) {
    const std::vector<std::string_view> parts =
        splitAt(piece, CAudioParamCollector::kRemapSeparator);
    // splitAt drops empty pieces, so the size checks catch what it hides. With S as the separator,
    // "aSb" passes, while "aS" and "Sb" give one part and "aSbSc" gives three. "aSSb" gives two
    // parts, but they sum to 3 against a piece of 4.
    const bool pair = parts.size() == 2 &&
                      piece.find(CAudioParamCollector::kRemapSeparator) == parts[0].size() &&
                      parts[0].size() + parts[1].size() + 1 == piece.size();
    if (!pair) return QLN_ERROR(kMsgInvalidRemap, piece);
    read.push_back({std::string(parts[0]), std::string(parts[1])});
  }
  remapPairs = std::move(read);
  return nullptr;
}

// An empty attribute leaves found null, which switches off preset naming (writePresetName,
// markUserEdit) or group names. The attribute holds a whole path: unlike stored names, it is not
// joined to hierarchyPath.
CErrorPtr CAudioParamRegistry::findNameParam(std::string_view attrName, CAudioParam*& found) {
  found = nullptr;
  const std::string path = getAttr(attrName);
  if (path.empty()) return nullptr;
  QLN_TRY(paramCollector->findParam(path, remapPairs, found));
  return nullptr;
}

// A store that cannot be found or read is an error. Content that does not read or check falls back
// to the store's default, and a refused default is an error as well. stored is replaced under the
// bank lock only once a bank has passed.
CErrorPtr CAudioParamRegistry::loadStoredBank() {
  const std::string storeName = getAttr(kAttrStoreName);
  std::optional<CAppDataItem> item;
  QLN_TRY(CAppDataItem::find(*this, storeName, item));
  if (!item) return QLN_ERROR(CAppDataItem::kMsgNotDeclared, storeName);
  std::vector<std::uint8_t> content;
  QLN_TRY(item->read(content));
  CAudioPresetBank read;
  if (CErrorPtr refused = readStoredBank(content, read)) {
    // The user's store is refused as a whole, so the shipped presets stand
    // rather than a mix of both.
    CDebugLog::instance().warn(kLogStoreRefused, item->name().c_str(), refused->message().c_str());
    QLN_TRY(item->readDefault(content));
    // Cleared because the refused read may have left presets in it.
    read = CAudioPresetBank();
    QLN_TRY(readStoredBank(content, read));
  }
  std::lock_guard banks(bankLock);
  stored = std::move(read);
  return nullptr;
}

// Every preset is checked as applying it would be, so that a model chosen
// later cannot be refused half-way through the change that chose it.
CErrorPtr CAudioParamRegistry::readStoredBank(const std::vector<std::uint8_t>& content,
                                              CAudioPresetBank& bank) {
  CMemoryReaderStatic reader(content.data(), content.size());
  QLN_TRY(bank.readList(reader));
  for (const CAudioPreset& preset : bank.presets()) QLN_TRY(checkPreset(preset));
  return nullptr;
}

void CAudioParamRegistry::loadBanks() {
  std::lock_guard banks(bankLock);
  const std::string file = getAttr(kAttrFile);
  CAudioPresetBank read;
  bool loaded = false;
  if (!file.empty()) {
    CResourceReader reader;
    // A missing or damaged factory bank is not an error: the instance starts
    // with a Session Bank of one default preset instead.
    loaded = !reader.open(file) && !read.readBlock(reader);
  }
  // A partly read bank is dropped for an empty one. The factory copy is taken before the session
  // can gain its default preset or a stored default, so both stay as the file gave them.
  session = loaded ? read : CAudioPresetBank();
  factory = session;
  factory.setName(kFactoryBankName);
  session.setName(kSessionBankName);
  if (session.size() == 0) {
    session.addPreset(
        CAudioPreset(registryId + CAudioPreset::kPrefixSeparator + kDefaultPresetName));
  }
  currentProgram = 0;
  // One undo slot per session program, kept index-aligned with the programs for setProgram to
  // exchange into.
  undoSlots.assign(session.size(), CAudioParamUndo::CSlot());
  if (!defaultPresetName.empty()) loadDefaultPreset();
  // Taken after loadDefaultPreset, so activateDefaultPreset returns to the stored default when one
  // was loaded.
  defaultState = session.presets().front();
  hasDefaultState = true;
}

// A default preset that is missing, does not read, belongs to another
// registry or holds a value its parameter refuses is skipped: the first
// program stays the factory's. One kept in an older release's generic data
// block still reads; it is rewritten as a preset block when stored again.
void CAudioParamRegistry::loadDefaultPreset() {
  // Called from loadBanks under the bank lock; checkPreset then takes the map lock, keeping
  // bank-before-map order.
  std::optional<CAppDataItem> item;
  if (CErrorPtr error = CAppDataItem::find(*this, defaultPresetName, item)) {
    error.report();
    return;
  }
  static constexpr std::uint32_t kReadIds[] = {CAudioPreset::kBlockId, kLegacyDefaultPresetId};
  std::vector<std::uint8_t> content;
  // Either block id is accepted. A missing item or an unreadable one leaves the factory's first
  // program.
  if (!item || item->read(kReadIds, content)) return;
  CMemoryReaderStatic reader(content.data(), content.size());
  CAudioPreset read;
  if (read.read(reader) || read.prefix() != registryId || checkPreset(read)) return;
  // Only the session's first program is replaced; the factory bank keeps the file's preset.
  session.presets().front() = std::move(read);
  defaultPresetLoaded = true;
}

// These accessors return copies taken under the bank lock, so a caller gets one consistent
// snapshot.
CAudioPresetBank CAudioParamRegistry::factoryBank() const {
  std::lock_guard banks(bankLock);
  return factory;
}

CAudioPresetBank CAudioParamRegistry::sessionBank() const {
  std::lock_guard banks(bankLock);
  return session;
}

CAudioPresetBank CAudioParamRegistry::storedBank() const {
  std::lock_guard banks(bankLock);
  return stored;
}

std::int32_t CAudioParamRegistry::getProgram() const {
  std::lock_guard banks(bankLock);
  return currentProgram;
}

// ---- The stored-name map ----

// Rebuilt on every use: parameters appear whenever the collector creates
// them, and walking one sub-tree costs little next to loading a preset.
void CAudioParamRegistry::refreshParamMap() {
  // The caller holds paramMapLock. If the root object is not found, the map stays empty and
  // captures, resets and spreads see no parameters.
  params.clear();
  std::string_view top = hierarchyPath;
  top.remove_suffix(1);
  const std::unique_lock tree = paramCollector->lockTree();
  if (CObject* covered = root()->findObject(top)) collectParams(*covered, {});
}

// Stored names are paths below the root, built by joining names: a child "level" of "osc" is
// stored as "osc", the separator, then "level". A child is kept only if it is a parameter with a
// definition that the collector lists under that same full path. Every child, kept or not, is
// walked further.
void CAudioParamRegistry::collectParams(CObject& object, const std::string& storedPrefix) {
  for (const CObjectPtr& child : object.children()) {
    const std::string storedName = storedPrefix + child->name();
    auto* param = dynamic_cast<CAudioParam*>(child.get());
    if (param && param->definition() &&
        paramCollector->existingParam(hierarchyPath + storedName) == param) {
      params[storedName] = param;
    }
    collectParams(*child, storedName + CAudioParamCollector::kPathSeparator);
  }
}

// Example: a persistent parameter that is not storable is captured, since captureLocked passes
// true. It is left alone by masterReset, program changes and the ROM and default activations,
// which pass false.
bool CAudioParamRegistry::isStorableHere(const CAudioParamInfo& info,
                                         bool includePersistent) const {
  return info.isStorable || (info.isPersistent && includePersistent) ||
         (info.isGlobal && globalParamStorable);
}

// ---- Capturing ----

CErrorPtr CAudioParamRegistry::capturePreset(CAudioPreset& preset, std::int32_t group) {
  std::lock_guard banks(bankLock);
  QLN_TRY(captureLocked(preset, group));
  return nullptr;
}

// The caller holds the bank lock. preset is replaced only after every parameter saved, so an error
// leaves it as it was.
CErrorPtr CAudioParamRegistry::captureLocked(CAudioPreset& preset, std::int32_t group) {
  CAudioPreset captured;
  if (master) {
    captured.setName(session.presets()[static_cast<std::size_t>(currentProgram)].name());
  } else {
    // A negative group reads the name from group 0, and with no name parameter the name is the
    // prefix alone.
    const std::string shown = presetName ? presetName->stringValue(group < 0 ? 0 : group, 0) : "";
    captured.setName(registryId + CAudioPreset::kPrefixSeparator + shown);
  }
  std::lock_guard map(paramMapLock);
  refreshParamMap();
  CAudioParamGuard guard(paramCollector);
  for (const auto& [storedName, param] : params) {
    const CAudioParamInfo& info = *param->info();
    if (!isStorableHere(info, true)) continue;
    // With a group given, parameters holding no elements in it are left out; single-group
    // parameters are asked about group 0.
    if (group >= 0 && param->elementCount(info.isSingleGroup ? 0 : group) == 0) continue;
    CWriteSeqBuffer record;
    QLN_TRY(param->save(record, group, &guard));
    std::vector<std::uint8_t> bytes;
    record.copyTo(bytes);
    captured.setEntry(storedName, std::move(bytes));
  }
  preset = std::move(captured);
  return nullptr;
}

// A non-master registry ignores fromFactory and index and always captures the live state. For a
// master one, a negative index in the session means the current program: with currentProgram 2,
// index -1 reads program 2.
CErrorPtr CAudioParamRegistry::acquirePreset(bool fromFactory, std::int32_t index,
                                             std::int32_t group, COutputStream& stream) {
  CAudioPreset chosen;
  {
    std::lock_guard banks(bankLock);
    if (!master) {
      QLN_TRY(captureLocked(chosen, group));
    } else {
      CAudioPresetBank& bank = fromFactory ? factory : session;
      const std::int32_t at = !fromFactory && index < 0 ? currentProgram : index;
      if (at < 0 || static_cast<std::size_t>(at) >= bank.size()) {
        return QLN_ERROR(kMsgPresetIndexError, index);
      }
      CAudioPreset& held = bank.presets()[static_cast<std::size_t>(at)];
      // The current program is first refreshed in the bank from the live state, so the session
      // keeps what is sent.
      if (!fromFactory && at == currentProgram) QLN_TRY(captureLocked(held, -1));
      chosen = held;
      if (!fromFactory && at == currentProgram && group >= 0) {
        // This re-captures chosen from scratch for the one group, so the stream then holds only
        // that group's parameters, under the program's name.
        QLN_TRY(captureLocked(chosen, group));
      }
    }
  }
  // Written after the bank lock is released.
  QLN_TRY(chosen.write(stream));
  return nullptr;
}

// ---- Applying ----

// Every entry must read as a record of the parameter that will take it, so a
// damaged entry refuses the preset before any parameter changes. A parameter
// not created yet is checked against the definition it will be created with.
CErrorPtr CAudioParamRegistry::checkEntries(const CAudioPreset& preset) {
  // The caller holds the map lock with a fresh map. A stored name that neither the map nor the
  // collector can resolve through remapPairs refuses the preset.
  for (const auto& [storedName, record] : preset.entries()) {
    const auto known = params.find(storedName);
    const CAudioParamDef* definition = nullptr;
    if (known != params.end()) {
      definition = known->second->definition();
    } else {
      QLN_TRY(paramCollector->definitionFor(hierarchyPath + storedName, remapPairs, definition));
    }
    const CAudioParamInfo& info = definition->info();
    CAudioParamStorage storage;
    storage.setLayout(info.elementSize, info.dataType, info.isSingleGroup, info.isSingleElement);
    std::string definitionPath;
    QLN_TRY(CAudioPreset::readEntry(record, definitionPath, storage));
    QLN_TRY(info.checkStored(storage));
  }
  return nullptr;
}

// Takes the map lock itself; callers here call it only while they do not hold that lock.
CErrorPtr CAudioParamRegistry::checkPreset(const CAudioPreset& preset) {
  std::lock_guard map(paramMapLock);
  refreshParamMap();
  QLN_TRY(checkEntries(preset));
  return nullptr;
}

// Under the bank lock. Checks every entry first, so a refused preset changes
// nothing.
CErrorPtr CAudioParamRegistry::applyLocked(const CAudioPreset& preset, bool includePersistent,
                                           std::int32_t group, CAudioParamGuard& guard) {
  {
    // Check, load, reset, then rebuild the map, so it matches the tree as the load left it for the
    // next use.
    std::lock_guard map(paramMapLock);
    refreshParamMap();
    QLN_TRY(checkEntries(preset));
    QLN_TRY(applyEntries(preset, includePersistent, group, guard));
    QLN_TRY(resetUnmentioned(preset, includePersistent, group, guard));
    refreshParamMap();
  }
  // A master registry gives the current program the applied preset's name, even when only one
  // group was applied.
  if (master) session.presets()[static_cast<std::size_t>(currentProgram)].setName(preset.name());
  QLN_TRY(writePresetName(preset.name(), group, guard));
  return nullptr;
}

CErrorPtr CAudioParamRegistry::applyEntries(const CAudioPreset& preset, bool includePersistent,
                                            std::int32_t group, CAudioParamGuard& guard) {
  // A parameter missing from the map is found or made by the collector through the remaps and
  // added to the map. Entries of parameters not storable in this call are read past, not loaded.
  for (const auto& [storedName, record] : preset.entries()) {
    CAudioParam* param = nullptr;
    if (const auto known = params.find(storedName); known != params.end()) {
      param = known->second;
    } else {
      QLN_TRY(paramCollector->findParam(hierarchyPath + storedName, remapPairs, param));
      params[storedName] = param;
    }
    if (!isStorableHere(*param->info(), includePersistent)) continue;
    CMemoryReaderStatic reader(record.data(), record.size());
    QLN_TRY(param->load(reader, group, -1, includePersistent, &guard));
  }
  return nullptr;
}

CErrorPtr CAudioParamRegistry::resetUnmentioned(const CAudioPreset& preset, bool includePersistent,
                                                std::int32_t group, CAudioParamGuard& guard) {
  // Storable parameters with no entry go back to their defaults, so a preset captured with fewer
  // parameters does not leave older values behind.
  for (const auto& [storedName, param] : params) {
    if (preset.entry(storedName) || !isStorableHere(*param->info(), includePersistent)) continue;
    QLN_TRY(param->resetToDefaults(group, nullptr, &guard));
  }
  return nullptr;
}

// Only the display part of the full name is written, into the group's slot, or slot 0 for a
// negative group.
CErrorPtr CAudioParamRegistry::writePresetName(std::string_view fullName, std::int32_t group,
                                               CAudioParamGuard& guard) {
  if (!presetName) return nullptr;
  QLN_TRY(presetName->setString(group < 0 ? 0 : group, 0, CAudioPreset::displayNameOf(fullName),
                                nullptr, &guard));
  return nullptr;
}

// For group 2 with an empty group name, the parts are presetNamingText, kActivateStepSuffix,
// kGroupOpen, "3" and kGroupClose, in that order; groups are shown counted from 1.
std::string CAudioParamRegistry::activateStepName(std::int32_t group) const {
  std::string name = presetNamingText + kActivateStepSuffix;
  if (group < 0) return name;
  std::string groupName = groupNames ? groupNames->stringValue(0, group) : std::string();
  if (groupName.empty()) groupName = std::to_string(group + 1);
  return name + kGroupOpen + groupName + kGroupClose;
}

template <typename Body>
CErrorPtr CAudioParamRegistry::runOperation(std::string_view stepName, bool isPresetLoad,
                                            Body&& body) {
  // An empty step name opens no undo step, so bank loads and program changes record nothing into
  // the history.
  std::unique_ptr<CAudioParamUndoStep> step =
      undoHistory && !stepName.empty() ? undoHistory->beginStep(stepName) : nullptr;
  // Declared before the guard and destroyed last, the scope still counts the load while fireUpdate
  // runs.
  CPresetLoadScope loading(isPresetLoad ? paramCollector : nullptr);
  bool updated = false;
  CErrorPtr error;
  {
    CAudioParamGuard guard(paramCollector);
    guard.setUndoStep(step.get());
    guard.beginBatch();
    // The body takes the bank lock itself and releases it on return, so listeners below are called
    // without it.
    error = body(guard, updated);
    guard.endBatch();
  }
  // A step without changes is dropped by the history; one that recorded
  // changes before an error stays undoable.
  if (undoHistory) undoHistory->submitStep(std::move(step));
  // updated is read even when the body failed, so a change made before an error is still
  // announced.
  if (updated) fireUpdate();
  if (error) return QLN_PASS(error);
  return nullptr;
}

// The stream is read and its prefix checked before any undo step opens; a preset of another
// registry is refused without changes.
CErrorPtr CAudioParamRegistry::activatePreset(CInputStream& stream, bool includePersistent,
                                              std::int32_t group) {
  CAudioPreset preset;
  QLN_TRY(preset.read(stream));
  if (preset.prefix() != registryId) return QLN_ERROR(kMsgIncompatiblePreset);
  return runOperation(activateStepName(group), true,
                      [&](CAudioParamGuard& guard, bool& updated) -> CErrorPtr {
                        std::lock_guard banks(bankLock);
                        QLN_TRY(applyLocked(preset, includePersistent, group, guard));
                        updated = true;
                        return nullptr;
                      });
}

// An index outside the factory bank does nothing and returns no error. ROM presets are applied
// without persistent values, to all groups.
CErrorPtr CAudioParamRegistry::activateRomPreset(std::int32_t index) {
  return runOperation(kRomStepName, true, [&](CAudioParamGuard& guard, bool& updated) -> CErrorPtr {
    std::lock_guard banks(bankLock);
    if (index < 0 || static_cast<std::size_t>(index) >= factory.size()) return nullptr;
    const CAudioPreset rom = factory.presets()[static_cast<std::size_t>(index)];
    QLN_TRY(applyLocked(rom, false, -1, guard));
    updated = true;
    return nullptr;
  });
}

// Copies min(read size, session size) programs: a bank of 10 into a session of 4 fills programs 0
// to 3, and a bank of 2 leaves programs 2 onward as they were. Every prefix, then every preset, is
// checked before any program is replaced, so a refusal changes nothing.
CErrorPtr CAudioParamRegistry::activateBank(CInputStream& stream, bool includePersistent) {
  CAudioPresetBank read;
  QLN_TRY(read.read(stream));
  return runOperation({}, true, [&](CAudioParamGuard& guard, bool& updated) -> CErrorPtr {
    std::lock_guard banks(bankLock);
    const std::size_t copied = std::min(read.size(), session.size());
    for (std::size_t k = 0; k < copied; ++k) {
      if (read.presets()[k].prefix() != registryId) return QLN_ERROR(kMsgIncompatibleBank);
    }
    for (std::size_t k = 0; k < copied; ++k) QLN_TRY(checkPreset(read.presets()[k]));
    for (std::size_t k = 0; k < copied; ++k) {
      // Moved from, so read's presets are not used again. Each replaced program's undo slot is
      // emptied with it.
      session.presets()[k] = std::move(read.presets()[k]);
      undoSlots[k] = CAudioParamUndo::CSlot();
    }
    updated = true;
    const auto current = static_cast<std::size_t>(currentProgram);
    // If the current program was not replaced, the live state and history stay; listeners are
    // still told, since the bank changed.
    if (current >= copied) return nullptr;
    if (undoHistory) undoHistory->clear();
    // Copied because applyLocked writes the name back into this same program.
    const CAudioPreset program = session.presets()[current];
    QLN_TRY(applyLocked(program, includePersistent, -1, guard));
    return nullptr;
  });
}

CErrorPtr CAudioParamRegistry::setProgram(std::int32_t index) {
  return runOperation({}, true, [&](CAudioParamGuard& guard, bool& updated) -> CErrorPtr {
    std::lock_guard banks(bankLock);
    // A non-master registry, a negative index, the current program or an index past the session
    // all leave things unchanged.
    if (!master || index < 0 || index == currentProgram ||
        static_cast<std::size_t>(index) >= session.size()) {
      return nullptr;
    }
    auto& programs = session.presets();
    const auto next = static_cast<std::size_t>(index);
    // Live edits are saved into the old program before the new one is checked; a refused program
    // then leaves currentProgram and the histories as they were.
    QLN_TRY(captureLocked(programs[static_cast<std::size_t>(currentProgram)], -1));
    QLN_TRY(checkPreset(programs[next]));
    if (undoHistory) {
      // The live history goes to the slot of the program it belongs to and
      // the new program's history comes out of its own slot.
      undoHistory->exchange(undoSlots[static_cast<std::size_t>(currentProgram)]);
      undoHistory->exchange(undoSlots[next]);
    }
    currentProgram = index;
    // The shadow was captured from the old program and is dropped with it.
    hasShadow = false;
    const CAudioPreset program = programs[next];
    // Persistent values are not applied, so they carry over from the old program.
    QLN_TRY(applyLocked(program, false, -1, guard));
    updated = true;
    return nullptr;
  });
}

CErrorPtr CAudioParamRegistry::renameProgram(std::string_view name, std::int32_t group) {
  // A name already carrying this registry's prefix and separator is kept whole; any other gets
  // them prepended, so "Lead" becomes registryId, the separator, then "Lead".
  const std::string fullName =
      CAudioPreset::prefixOf(name) == registryId &&
              name.find(CAudioPreset::kPrefixSeparator) != std::string_view::npos
          ? std::string(name)
          : registryId + CAudioPreset::kPrefixSeparator + std::string(name);
  return runOperation(
      kRenameStepName, false, [&](CAudioParamGuard& guard, bool& updated) -> CErrorPtr {
        std::lock_guard banks(bankLock);
        if (master) {
          session.presets()[static_cast<std::size_t>(currentProgram)].setName(fullName);
          // Only a master registry's bank changes, so only it notifies listeners; otherwise just
          // the name parameter is written.
          updated = true;
        }
        QLN_TRY(writePresetName(fullName, group, guard));
        return nullptr;
      });
}

CErrorPtr CAudioParamRegistry::masterReset() {
  if (!master) return nullptr;
  // Listeners are not notified: the body never sets updated.
  return runOperation(kResetStepName, false, [&](CAudioParamGuard& guard, bool&) -> CErrorPtr {
    std::lock_guard banks(bankLock);
    std::lock_guard map(paramMapLock);
    refreshParamMap();
    bool nameReset = false;
    for (const auto& [storedName, param] : params) {
      if (!isStorableHere(*param->info(), false)) continue;
      QLN_TRY(param->resetToDefaults(-1, nullptr, &guard));
      nameReset = nameReset || param == presetName;
    }
    // The name parameter is reset even when it lies outside the registry's storable parameters,
    // but not twice.
    if (presetName && !nameReset) QLN_TRY(presetName->resetToDefaults(-1, nullptr, &guard));
    return nullptr;
  });
}

// The first call only saves the live state as the shadow. Each later call swaps them: with live
// state A, a call saves A; after editing to B, a call applies A and keeps B as the shadow.
CErrorPtr CAudioParamRegistry::exchangeShadowPreset() {
  return runOperation(activateStepName(-1), true,
                      [&](CAudioParamGuard& guard, bool& updated) -> CErrorPtr {
                        std::lock_guard banks(bankLock);
                        CAudioPreset current;
                        QLN_TRY(captureLocked(current, -1));
                        if (hasShadow) {
                          // Copied because shadow is overwritten below.
                          const CAudioPreset other = shadow;
                          QLN_TRY(applyLocked(other, false, -1, guard));
                          updated = true;
                        }
                        shadow = std::move(current);
                        hasShadow = true;
                        return nullptr;
                      });
}

// Replaces the shadow with the live state without applying anything, opening an undo step or
// notifying listeners.
CErrorPtr CAudioParamRegistry::updateShadowPreset() {
  std::lock_guard banks(bankLock);
  QLN_TRY(captureLocked(shadow, -1));
  hasShadow = true;
  return nullptr;
}

// The capture includes persistent values. defaultState is replaced before the store is written, so
// it stays updated if that write fails, and the write runs outside the bank lock.
CErrorPtr CAudioParamRegistry::storeDefaultPreset() {
  CAudioPreset captured;
  {
    std::lock_guard banks(bankLock);
    QLN_TRY(captureLocked(captured, -1));
    defaultState = captured;
    hasDefaultState = true;
  }
  if (defaultPresetName.empty()) return nullptr;
  std::optional<CAppDataItem> item;
  QLN_TRY(CAppDataItem::find(*this, defaultPresetName, item));
  // A tree built outside the module has no stores: its default lives here only.
  if (!item) {
    if (CApplication::instance() == nullptr) return nullptr;
    return QLN_ERROR(CAppDataItem::kMsgNotDeclared, defaultPresetName);
  }
  CWriteSeqBuffer record;
  QLN_TRY(captured.write(record));
  std::vector<std::uint8_t> bytes;
  record.copyTo(bytes);
  // Written as a preset block, the form loadDefaultPreset reads first.
  QLN_TRY(item->write(CAudioPreset::kBlockId, bytes));
  return nullptr;
}

// Does nothing until loadBanks or storeDefaultPreset has set a default state. Persistent entries
// in it are skipped, since the apply excludes them.
CErrorPtr CAudioParamRegistry::activateDefaultPreset() {
  return runOperation(activateStepName(-1), true,
                      [&](CAudioParamGuard& guard, bool& updated) -> CErrorPtr {
                        std::lock_guard banks(bankLock);
                        if (!hasDefaultState) return nullptr;
                        const CAudioPreset preset = defaultState;
                        QLN_TRY(applyLocked(preset, false, -1, guard));
                        updated = true;
                        return nullptr;
                      });
}

// The session copy carries the current program's live values, and the spread below changes the
// session itself, not only the copy; the factory bank goes out as loaded.
CErrorPtr CAudioParamRegistry::acquireBank(bool fromFactory, COutputStream& stream) {
  if (!master) return QLN_ERROR(kMsgNonMasterRegistry);
  CAudioPresetBank chosen;
  {
    std::lock_guard banks(bankLock);
    if (!fromFactory) {
      QLN_TRY(captureLocked(session.presets()[static_cast<std::size_t>(currentProgram)], -1));
      spreadPersistentLocked();
    }
    chosen = fromFactory ? factory : session;
  }
  QLN_TRY(chosen.write(stream));
  return nullptr;
}

// Persistent values are the instance's, not a program's: a saved bank holds
// the current ones in every program.
void CAudioParamRegistry::spreadPersistentLocked() {
  // The caller holds the bank lock. Each persistent parameter with an entry in the current program
  // has that record copied over every other program's entry. Parameters without one in the current
  // program leave the others untouched.
  auto& programs = session.presets();
  const CAudioPreset& current = programs[static_cast<std::size_t>(currentProgram)];
  std::lock_guard map(paramMapLock);
  refreshParamMap();
  for (const auto& [storedName, param] : params) {
    const std::vector<std::uint8_t>* record = current.entry(storedName);
    if (!param->info()->isPersistent || !record) continue;
    for (CAudioPreset& program : programs) {
      if (&program != &current) program.setEntry(storedName, *record);
    }
  }
}

// ---- User edits ----

// By path, without the parameter-map lock: an edit may be reported while
// the edited parameter's lock is held, and that lock comes after the map's.
bool CAudioParamRegistry::covers(const CAudioParam& param) const {
  // Checked by path and identity: the trailing separator of hierarchyPath keeps a parameter under
  // "osc2" out of a registry rooted at "osc", and one with the same path that the collector does
  // not list is refused.
  const std::string path = param.fullName();
  return path.starts_with(hierarchyPath) && paramCollector->existingParam(path) == &param;
}

CErrorPtr CAudioParamRegistry::markUserEdit(const CAudioParam& param, std::int32_t group,
                                            CAudioParamGuard* guard) {
  // Edits to the name parameter itself, and parameters without info, are left alone; so are
  // persistent-only ones, since false excludes them.
  if (!presetName || &param == presetName || !param.info()) return nullptr;
  if (!isStorableHere(*param.info(), false) || !covers(param)) return nullptr;
  const std::int32_t shown = group < 0 ? 0 : group;
  // Writing only when the name differs avoids a fresh change, and undo entry, on every edit.
  if (presetName->stringValue(shown, 0, guard) == kUserPresetName) return nullptr;
  QLN_TRY(presetName->setString(shown, 0, kUserPresetName, nullptr, guard));
  return nullptr;
}

// ---- Listeners and hooks ----

void CAudioParamRegistry::addListener(CUpdateListener& listener) {
  std::lock_guard hold(listenersLock);
  // Not checked for duplicates: a listener added twice is called twice, and removeListener erases
  // every copy of it.
  listeners.push_back(&listener);
}

void CAudioParamRegistry::removeListener(CUpdateListener& listener) {
  std::lock_guard hold(listenersLock);
  std::erase(listeners, &listener);
}

void CAudioParamRegistry::fireUpdate() {
  std::lock_guard hold(listenersLock);
  // Calls go to a copy of the list taken under the lock.
  const std::vector<CUpdateListener*> current = listeners;
  for (CUpdateListener* listener : current) listener->onRegistryUpdate(*this);
}

// ---- The enumerated registry's hook ----

CErrorPtr CAudioParamRegistry::applySelection(CAudioParam& param, const CAudioParamChange& change,
                                              CAudioParamGuard& guard) {
  // Changes to the reserved group never select a preset.
  if (change.group == CAudioParamChange::kReservedGroup) return nullptr;
  if (!elementEnum) {
    // Without element enumeration, only element 0's value selects, and only when the change starts
    // at element 0.
    if (change.firstElement != 0) return nullptr;
    QLN_TRY(applyStoredPreset(param, change.group, 0, guard));
    return nullptr;
  }
  // A change of elements 2 to 4 (first 2, count 3) applies three times, each from its own
  // element's value; a whole-list change covers every element the group holds.
  const std::int32_t end = change.isWholeList() ? param.elementCount(change.group)
                                                : change.firstElement + change.elementCount;
  for (std::int32_t element = change.firstElement; element < end; ++element) {
    QLN_TRY(applyStoredPreset(param, change.group, element, guard));
  }
  return nullptr;
}

// A selector past the stored presets plays the last one: the parameter's
// range leaves room for presets added to the store later, and an empty slot
// must still pair the selector with a defined preset, so that recalling a
// program always gives the same sound. The selector is read under the bank
// lock: the hook runs after the selector's lock is released, so when two
// threads change it at once, the last to get here reads the last value.
CErrorPtr CAudioParamRegistry::applyStoredPreset(const CAudioParam& selector, std::int32_t group,
                                                 std::int32_t element, CAudioParamGuard& guard) {
  {
    std::lock_guard banks(bankLock);
    // A negative result, or an empty stored bank, applies nothing. With 5 stored presets, a value
    // of 8 plays preset 4 and a value of 2 plays preset 2.
    const auto chosen = CSafeRound::toInt<std::int64_t>(selector.value(group, element), -1);
    if (chosen < 0 || stored.size() == 0) return nullptr;
    const std::size_t index = std::min(static_cast<std::size_t>(chosen), stored.size() - 1);
    const CAudioPreset preset = stored.presets()[index];
    // No undo step is opened here: changes go through the caller's guard, and the load is counted
    // only while it is applied, to the changed group, without persistent values.
    CPresetLoadScope loading(paramCollector);
    QLN_TRY(applyLocked(preset, false, group, guard));
  }
  // Called after the bank lock is released, as in runOperation.
  fireUpdate();
  return nullptr;
}

}  // namespace qln

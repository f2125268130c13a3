#include "Audio/CAudioParamRegistry.h"

#include <memory>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamGuard.h"
#include "Audio/CAudioParamUndo.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CResourceReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace qln {

namespace {

// Counts one preset being applied in the collector for its whole duration,
// the delivery of its notifications included.
class CPresetLoadScope {
 public:
  explicit CPresetLoadScope(CAudioParamCollector* counting) : collector(counting) {
    if (collector) collector->beginPresetLoad();
  }
  ~CPresetLoadScope() {
    if (collector) collector->endPresetLoad();
  }
  CPresetLoadScope(const CPresetLoadScope&) = delete;
  CPresetLoadScope& operator=(const CPresetLoadScope&) = delete;

 private:
  CAudioParamCollector* collector;
};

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

const CAudioParamDef* asDefinition(CObject* object) {
  return object ? dynamic_cast<const CAudioParamDef*>(object) : nullptr;
}

}  // namespace

CAudioParamRegistry::CAudioParamRegistry() = default;
CAudioParamRegistry::~CAudioParamRegistry() = default;

void CAudioParamRegistry::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
}

CErrorPtr CAudioParamRegistry::init() {
  QLN_TRY(CObject::init());
  hierarchyPath = getAttr(kAttrHierarchy) + CAudioParamCollector::kPathSeparator;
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
  if (enumerated && !master && !getAttr(kAttrStoreName).empty()) QLN_TRY(loadStoredBank());
  if (master) loadBanks();
  return nullptr;
}

CErrorPtr CAudioParamRegistry::readRemaps() {
  std::vector<CAudioParamCollector::CRemap> read;
  const std::string text = getAttr(kAttrDefNameRemap);
  for (std::string_view piece : splitAt(text, kRemapListSeparator)) {
    const std::vector<std::string_view> parts =
        splitAt(piece, CAudioParamCollector::kRemapSeparator);
    const bool pair = parts.size() == 2 &&
                      piece.find(CAudioParamCollector::kRemapSeparator) == parts[0].size() &&
                      parts[0].size() + parts[1].size() + 1 == piece.size();
    if (!pair) return QLN_ERROR(kMsgInvalidRemap, piece);
    read.push_back({std::string(parts[0]), std::string(parts[1])});
  }
  remapPairs = std::move(read);
  return nullptr;
}

CErrorPtr CAudioParamRegistry::findNameParam(std::string_view attrName, CAudioParam*& found) {
  found = nullptr;
  const std::string path = getAttr(attrName);
  if (path.empty()) return nullptr;
  QLN_TRY(paramCollector->findParam(path, remapPairs, found));
  return nullptr;
}

CErrorPtr CAudioParamRegistry::loadStoredBank() {
  const std::string storeName = getAttr(kAttrStoreName);
  std::string_view itemName = storeName;
  if (itemName.front() == kRootMark) itemName.remove_prefix(1);
  CApplication* application = CApplication::instance();
  CAppData* store = application ? application->appData(CAudioParamInfo::kStateNamesStore) : nullptr;
  if (!store) return QLN_ERROR(CAudioParamInfo::kMsgNoData, itemName);
  std::vector<std::uint8_t> content;
  QLN_TRY(store->readItem(itemName, content));
  CMemoryReaderStatic reader(content.data(), content.size());
  CAudioPresetBank read;
  QLN_TRY(read.readList(reader));
  std::lock_guard banks(bankLock);
  stored = std::move(read);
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
  session = loaded ? read : CAudioPresetBank();
  factory = session;
  factory.setName(kFactoryBankName);
  session.setName(kSessionBankName);
  if (session.size() == 0) {
    session.addPreset(
        CAudioPreset(registryId + CAudioPreset::kPrefixSeparator + kDefaultPresetName));
  }
  currentProgram = 0;
}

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
  params.clear();
  std::string_view top = hierarchyPath;
  top.remove_suffix(1);
  if (CObject* covered = root()->findObject(top)) collectParams(*covered, {});
}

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

CErrorPtr CAudioParamRegistry::captureLocked(CAudioPreset& preset, std::int32_t group) {
  CAudioPreset captured;
  if (master) {
    captured.setName(session.presets()[static_cast<std::size_t>(currentProgram)].name());
  } else {
    const std::string shown = presetName ? presetName->stringValue(group < 0 ? 0 : group, 0) : "";
    captured.setName(registryId + CAudioPreset::kPrefixSeparator + shown);
  }
  std::lock_guard map(paramMapLock);
  refreshParamMap();
  CAudioParamGuard guard(paramCollector);
  for (const auto& [storedName, param] : params) {
    const CAudioParamInfo& info = *param->info();
    if (!isStorableHere(info, true)) continue;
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
      if (!fromFactory && at == currentProgram) QLN_TRY(captureLocked(held, -1));
      chosen = held;
      if (!fromFactory && at == currentProgram && group >= 0) {
        QLN_TRY(captureLocked(chosen, group));
      }
    }
  }
  QLN_TRY(chosen.write(stream));
  return nullptr;
}

// ---- Applying ----

// Every entry must read as a record of the parameter that will take it, so a
// damaged entry refuses the preset before any parameter changes. A parameter
// not created yet is checked against the definition its record names.
CErrorPtr CAudioParamRegistry::checkEntries(const CAudioPreset& preset) {
  for (const auto& [storedName, record] : preset.entries()) {
    const auto known = params.find(storedName);
    const CAudioParamDef* definition = nullptr;
    if (known != params.end()) {
      definition = known->second->definition();
    } else {
      std::string recordedPath;
      QLN_TRY(CAudioPreset::readEntryPath(record, recordedPath));
      definition = asDefinition(findObject(kSharedPrefix + recordedPath));
      if (!definition) definition = asDefinition(root()->findObject(recordedPath));
    }
    if (!definition) {
      return QLN_ERROR(CAudioParamCollector::kMsgNoDefinition, hierarchyPath + storedName);
    }
    const CAudioParamInfo& info = definition->info();
    CAudioParamStorage storage;
    storage.setLayout(info.elementSize, info.dataType, info.isSingleGroup, info.isSingleElement);
    std::string definitionPath;
    QLN_TRY(CAudioPreset::readEntry(record, definitionPath, storage));
  }
  return nullptr;
}

CErrorPtr CAudioParamRegistry::applyPreset(const CAudioPreset& preset, bool includePersistent,
                                           std::int32_t group, CAudioParamGuard& guard) {
  std::lock_guard map(paramMapLock);
  refreshParamMap();
  QLN_TRY(checkEntries(preset));
  QLN_TRY(applyEntries(preset, includePersistent, group, guard));
  QLN_TRY(resetUnmentioned(preset, includePersistent, group, guard));
  refreshParamMap();
  return nullptr;
}

CErrorPtr CAudioParamRegistry::applyEntries(const CAudioPreset& preset, bool includePersistent,
                                            std::int32_t group, CAudioParamGuard& guard) {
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
  for (const auto& [storedName, param] : params) {
    if (preset.entry(storedName) || !isStorableHere(*param->info(), includePersistent)) continue;
    QLN_TRY(param->resetToDefaults(group, nullptr, &guard));
  }
  return nullptr;
}

CErrorPtr CAudioParamRegistry::writePresetName(std::string_view fullName, std::int32_t group,
                                               CAudioParamGuard& guard) {
  if (!presetName) return nullptr;
  QLN_TRY(presetName->setString(group < 0 ? 0 : group, 0, CAudioPreset::displayNameOf(fullName),
                                nullptr, &guard));
  return nullptr;
}

std::string CAudioParamRegistry::activateStepName(std::int32_t group) const {
  std::string name = presetNamingText + kActivateStepSuffix;
  if (group < 0) return name;
  std::string groupName = groupNames ? groupNames->stringValue(0, group) : std::string();
  if (groupName.empty()) groupName = std::to_string(group + 1);
  return name + kGroupOpen + groupName + kGroupClose;
}

CErrorPtr CAudioParamRegistry::activatePreset(CInputStream& stream, bool includePersistent,
                                              std::int32_t group) {
  CAudioPreset preset;
  QLN_TRY(preset.read(stream));
  if (preset.prefix() != registryId) return QLN_ERROR(kMsgIncompatiblePreset);
  std::unique_ptr<CAudioParamUndoStep> step =
      undoHistory ? undoHistory->beginStep(activateStepName(group)) : nullptr;
  CPresetLoadScope loading(paramCollector);
  // Declared before the locks are taken, so the batch it still holds on an
  // error is delivered after they are released.
  CAudioParamGuard guard(paramCollector);
  guard.setUndoStep(step.get());
  guard.beginBatch();
  {
    std::lock_guard banks(bankLock);
    QLN_TRY(applyPreset(preset, includePersistent, group, guard));
    if (master) session.presets()[static_cast<std::size_t>(currentProgram)].setName(preset.name());
  }
  QLN_TRY(writePresetName(preset.name(), group, guard));
  guard.endBatch();
  if (undoHistory) undoHistory->submitStep(std::move(step));
  return nullptr;
}

CErrorPtr CAudioParamRegistry::setProgram(std::int32_t index) {
  CPresetLoadScope loading(paramCollector);
  CAudioParamGuard guard(paramCollector);
  guard.beginBatch();
  std::string name;
  {
    std::lock_guard banks(bankLock);
    if (!master || index < 0 || index == currentProgram ||
        static_cast<std::size_t>(index) >= session.size()) {
      return nullptr;
    }
    auto& programs = session.presets();
    QLN_TRY(captureLocked(programs[static_cast<std::size_t>(currentProgram)], -1));
    currentProgram = index;
    const CAudioPreset& next = programs[static_cast<std::size_t>(index)];
    QLN_TRY(applyPreset(next, false, -1, guard));
    name = next.name();
  }
  QLN_TRY(writePresetName(name, -1, guard));
  guard.endBatch();
  return nullptr;
}

}  // namespace qln

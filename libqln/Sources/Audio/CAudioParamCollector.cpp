/*
 * Maps dotted paths to one instance tree's live parameters and caches each one found or created.
 * findParam and definitionFor check the cache, then take the tree lock and search the tree. A
 * missing parameter is built by createParam, after ensureParents supplies plain objects for absent
 * names, and bound to the definition findDefinition picks by exact path or by remapped prefix.
 * Locks are taken treeLock before lock, never the reverse. Listeners are copied out under
 * listenersLock and called with no collector lock held, and the two counters only count nested
 * changes and preset loads for callers that read them.
 */
#include "Audio/CAudioParamCollector.h"

#include <algorithm>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamInfo.h"

namespace qln {

namespace {

// A null object, or one that is not a definition, gives null.
const CAudioParamDef* asDefinition(CObject* object) {
  return object ? dynamic_cast<const CAudioParamDef*>(object) : nullptr;
}

// The path with the prefix `from` replaced by `to`, when `from` ends at a
// name boundary of the path; empty otherwise.
std::string remapped(std::string_view path, const CAudioParamCollector::CRemap& remap) {
  // With from "plugin" and to "audio", "plugin.modMain.gain" becomes "audio.modMain.gain" and
  // "plugin" alone becomes "audio", but "plugins.x" gives empty because the match does not end at
  // a separator.
  if (remap.from.empty() || path.substr(0, remap.from.size()) != remap.from) return {};
  const std::string_view rest = path.substr(remap.from.size());
  if (!rest.empty() && rest.front() != CAudioParamCollector::kPathSeparator) return {};
  return remap.to + std::string(rest);
}

}  // namespace

CAudioParamCollector::CAudioParamCollector() = default;
CAudioParamCollector::~CAudioParamCollector() = default;

void CAudioParamCollector::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addAttr(kAttrDefNameRemap, std::string());
}

CErrorPtr CAudioParamCollector::init() {
  QLN_TRY(CObject::init());
  // A malformed attribute fails init, and defaultRemaps stays empty.
  QLN_TRY(parseRemaps(getAttr(kAttrDefNameRemap), defaultRemaps));
  return nullptr;
}

CErrorPtr CAudioParamCollector::parseRemaps(std::string_view text, std::vector<CRemap>& remaps) {
  std::vector<CRemap> read;
  while (!text.empty()) {
    // The piece ends at the next space or at the text's end, and the prefix removal is capped so a
    // last piece with no trailing space empties the text; runs of spaces give empty pieces, which
    // are skipped.
    const std::size_t end = std::min(text.find(kRemapListSeparator), text.size());
    const std::string_view piece = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (piece.empty()) continue;
    const std::size_t separator = piece.find(kRemapSeparator);
    // Rejects "=x", "x", "x=" and "a=b=c": there must be exactly one '=' with text on both sides.
    if (separator == 0 || separator == std::string_view::npos || separator + 1 == piece.size() ||
        piece.find(kRemapSeparator, separator + 1) != std::string_view::npos) {
      return QLN_ERROR(kMsgInvalidRemap, piece);
    }
    read.push_back(
        {std::string(piece.substr(0, separator)), std::string(piece.substr(separator + 1))});
  }
  // The output is replaced only after every piece parsed, so a failing list leaves the caller's
  // remaps as they were.
  remaps = std::move(read);
  return nullptr;
}

CErrorPtr CAudioParamCollector::findParam(std::string_view path, std::span<const CRemap> remaps,
                                          CAudioParam*& found) {
  if (remaps.empty()) remaps = defaultRemaps;
  // The cache check without the tree lock serves parameters already known; it is repeated under
  // the lock because another thread may have created the parameter in between.
  if (CAudioParam* known = existingParam(path)) {
    found = known;
    return nullptr;
  }
  std::lock_guard tree(treeLock);
  if (CAudioParam* known = existingParam(path)) {
    found = known;
    return nullptr;
  }
  // A parameter already in the tree but not cached, for instance one declared by the tree itself,
  // is bound only if it has no definition yet, and is then cached.
  if (CObject* object = root()->findObject(path)) {
    auto* param = dynamic_cast<CAudioParam*>(object);
    // An object of another kind at the path is reported, not replaced.
    if (!param) return QLN_ERROR(kMsgNotAParam, path);
    if (!param->definition()) {
      const CAudioParamDef* definition = findDefinition(path, remaps);
      if (!definition) return QLN_ERROR(kMsgNoDefinition, path);
      param->bind(*definition, this);
    }
    attachSelectorHook(*param);
    std::lock_guard hold(lock);
    params[std::string(path)] = param;
    found = param;
    return nullptr;
  }
  // Nothing at the path yet: the parameter is built, and createParam caches it.
  const CAudioParamDef* definition = findDefinition(path, remaps);
  if (!definition) return QLN_ERROR(kMsgNoDefinition, path);
  QLN_TRY(createParam(path, *definition, found));
  return nullptr;
}

CErrorPtr CAudioParamCollector::definitionFor(std::string_view path, std::span<const CRemap> remaps,
                                              const CAudioParamDef*& found) {
  if (remaps.empty()) remaps = defaultRemaps;
  if (CAudioParam* known = existingParam(path)) {
    found = known->definition();
    return nullptr;
  }
  // No second cache check here: the tree search alone finds any parameter created meanwhile, and
  // nothing is built.
  std::lock_guard tree(treeLock);
  if (CObject* object = root()->findObject(path)) {
    auto* param = dynamic_cast<CAudioParam*>(object);
    if (!param) return QLN_ERROR(kMsgNotAParam, path);
    if (param->definition()) {
      found = param->definition();
      return nullptr;
    }
  }
  found = findDefinition(path, remaps);
  if (!found) return QLN_ERROR(kMsgNoDefinition, path);
  return nullptr;
}

CAudioParam* CAudioParamCollector::existingParam(std::string_view path) const {
  std::lock_guard hold(lock);
  const auto known = params.find(path);
  return known == params.end() ? nullptr : known->second;
}

const CAudioParamDef* CAudioParamCollector::findDefinition(std::string_view path,
                                                           std::span<const CRemap> remaps) {
  // A definition at the exact path wins; otherwise the first remap whose candidate finds a
  // definition wins, looking in the shared tree (the collector's own lookup with kSharedPrefix
  // prepended) before the local one.
  if (const CAudioParamDef* own = asDefinition(root()->findObject(path))) return own;
  for (const CRemap& remap : remaps) {
    const std::string candidate = remapped(path, remap);
    if (candidate.empty()) continue;
    if (const auto* shared = asDefinition(findObject(kSharedPrefix + candidate))) return shared;
    if (const CAudioParamDef* local = asDefinition(root()->findObject(candidate))) return local;
  }
  return nullptr;
}

CErrorPtr CAudioParamCollector::ensureParents(std::string_view parentPath, CObject*& parent) {
  // The deepest object the path already reaches, found as every other path is
  // (so "plugin.modMain" from inside the plugin template instance names the
  // instance itself, not a second "plugin" below it).
  std::size_t reached = parentPath.size();
  CObject* at = root()->findObject(parentPath);
  // Walks back one name at a time. For "a.b.c" where only "a" exists, reached goes 5, then 3
  // ("a.b", absent), then 1 ("a", found), leaving ".b.c", so "b" and then "c" are created below
  // "a".
  while (!at) {
    reached = parentPath.rfind(kPathSeparator, reached - 1);
    // No separator left and nothing found: every name of the path is created, starting under the
    // root.
    if (reached == std::string_view::npos) {
      reached = 0;
      at = root();
      break;
    }
    at = root()->findObject(parentPath.substr(0, reached));
  }
  std::string_view rest = parentPath.substr(reached);
  while (!rest.empty()) {
    // Skips the separator before each name.
    if (rest.front() == kPathSeparator) {
      rest.remove_prefix(1);
      continue;
    }
    const std::size_t end = std::min(rest.find(kPathSeparator), rest.size());
    CObjectPtr plain = std::make_unique<CObject>();
    plain->setName(rest.substr(0, end));
    CObject* added = plain.get();
    QLN_TRY(at->addChild(std::move(plain)));
    at = added;
    rest.remove_prefix(end);
  }
  parent = at;
  return nullptr;
}

CErrorPtr CAudioParamCollector::createParam(std::string_view path, const CAudioParamDef& definition,
                                            CAudioParam*& created) {
  // "a.b.gain" gives leaf "gain" under parent "a.b"; a path with no separator puts the parameter
  // directly under the root.
  const std::size_t leafStart = path.rfind(kPathSeparator);
  const std::string_view leaf =
      leafStart == std::string_view::npos ? path : path.substr(leafStart + 1);
  CObject* at = nullptr;
  if (leafStart != std::string_view::npos) {
    QLN_TRY(ensureParents(path.substr(0, leafStart), at));
  } else {
    at = root();
  }
  auto* param = new CAudioParam();
  // Owned at once, so an early return from the steps below frees the new parameter.
  CObjectPtr owned(param);
  param->setName(leaf);
  // Bound before it is added, so the tree never holds it without a definition.
  param->bind(definition, this);
  QLN_TRY(at->addChild(std::move(owned)));
  attachSelectorHook(*param);
  std::lock_guard hold(lock);
  // Cached only after the tree accepted it.
  params[std::string(path)] = param;
  created = param;
  return nullptr;
}

void CAudioParamCollector::attachSelectorHooks() {
  std::vector<CAudioParam*> live;
  {
    std::lock_guard hold(lock);
    for (const auto& entry : params) live.push_back(entry.second);
  }
  for (CAudioParam* param : live) attachSelectorHook(*param);
}

// A registry not created yet is not an error: it attaches itself when it is.
void CAudioParamCollector::attachSelectorHook(CAudioParam& param) {
  const CAudioParamInfo* info = param.info();
  if (!info || info->registryName.empty()) return;
  std::lock_guard tree(treeLock);
  CObject* named = root()->findObject(info->registryName);
  // An object of another kind at the registry name is ignored, and a registry not found leaves the
  // parameter's current hook as it is.
  if (auto* hook = dynamic_cast<CAudioParam::CSelectorHook*>(named)) param.setSelectorHook(hook);
}

void CAudioParamCollector::beginChange() {
  // Each begin must be matched by an end; the counter itself does not stop it going below zero.
  std::lock_guard hold(lock);
  ++activeChangeCount;
}

void CAudioParamCollector::endChange() {
  std::lock_guard hold(lock);
  --activeChangeCount;
}

std::int32_t CAudioParamCollector::activeChanges() const {
  std::lock_guard hold(lock);
  return activeChangeCount;
}

void CAudioParamCollector::beginPresetLoad() {
  std::lock_guard hold(lock);
  ++presetLoadCount;
}

void CAudioParamCollector::endPresetLoad() {
  std::lock_guard hold(lock);
  --presetLoadCount;
}

std::int32_t CAudioParamCollector::presetLoads() const {
  std::lock_guard hold(lock);
  return presetLoadCount;
}

void CAudioParamCollector::addListener(CNotificationListener& listener) {
  // The same listener added twice is called twice, and a single removeListener drops every copy.
  std::lock_guard hold(listenersLock);
  listeners.push_back(&listener);
}

void CAudioParamCollector::removeListener(CNotificationListener& listener) {
  std::lock_guard hold(listenersLock);
  listeners.erase(std::remove(listeners.begin(), listeners.end(), &listener), listeners.end());
}

std::vector<CAudioParamCollector::CNotificationListener*> CAudioParamCollector::listenersNow()
    const {
  std::lock_guard hold(listenersLock);
  // A copy is returned so listeners run without listenersLock held and may add or remove
  // listeners; one removed during a round is still called for the rest of it.
  return listeners;
}

void CAudioParamCollector::notifyChange(const CAudioParamNotification& notification) {
  for (CNotificationListener* listener : listenersNow())
    listener->onParamNotification(notification);
}

void CAudioParamCollector::deliver(std::span<const CAudioParamNotification> notifications) {
  // An empty batch returns before the listener list is copied.
  if (notifications.empty()) return;
  const std::vector<CNotificationListener*> current = listenersNow();
  // Each notification reaches every listener before the next notification is sent.
  for (const CAudioParamNotification& notification : notifications) {
    for (CNotificationListener* listener : current) listener->onParamNotification(notification);
  }
}

}  // namespace qln

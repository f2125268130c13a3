#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioParamChange.h"
#include "Core/CObject.h"

namespace qln {

class CAudioParam;
class CAudioParamDef;

// The parameters of one plug-in instance (tag "audio:param-collector"):
// finds or creates live parameters by path, delivers change notifications to
// its listeners (at once or as a batch), and counts the changes in progress
// and the preset loads in progress.
//
// Threads: [any thread, not the audio thread]. Parameters are created while
// the instance tree is built, when a preset is applied or a model selected,
// under the tree lock.
class CAudioParamCollector : public CObject {
 public:
  static constexpr const char* kTag = "audio:param-collector";
  // A remap pair separates the prefix from its replacement so ("plugin=audio").
  static constexpr char kRemapSeparator = '=';
  // Pairs of a remap list are separated by spaces ("plugin=audio x=y").
  static constexpr char kRemapListSeparator = ' ';
  static constexpr const char* kAttrDefNameRemap = "def-name-remap";
  static constexpr char kPathSeparator = '.';

  static constexpr const char* kMsgNoDefinition =
      "@qlnstr_CAudioParamCollector_findParam_NoDefinition No parameter definition found for "
      "'%1'.";
  static constexpr const char* kMsgNotAParam =
      "@qlnstr_CAudioParamCollector_findParam_NotAParam Object '%1' is not a parameter.";
  static constexpr const char* kMsgInvalidRemap =
      "@qlnstr_CAudioParamCollector_parseRemaps_InvalidRemap Invalid parameter remap '%1'.";

  // A path prefix and the prefix that replaces it to find a definition.
  struct CRemap {
    std::string from;
    std::string to;
  };

  // Hears every change of any of the collector's parameters as a
  // notification (which elements changed, and who changed them): the
  // wrapper's host forwarder mirrors the external parameters to the host.
  // Told at once, inside the change and under the parameter's lock, or, when
  // the writer opened a batch (a registry operation, an undo step), after
  // the batch with no parameter lock held. Told at once, it reads values
  // through param->value() and changes nothing. See
  // docs/parameter-changes.md.
  class CNotificationListener {
   public:
    virtual ~CNotificationListener() = default;
    // [any thread, not the audio thread]
    virtual void onParamNotification(const CAudioParamNotification& notification) = 0;
  };

  CAudioParamCollector();
  ~CAudioParamCollector() override;

  static void declare(CClassDecl& declaration);
  // Reads `def-name-remap`, the remaps used when a caller gives none.
  CErrorPtr init() override;

  // Reads a remap list ("plugin=audio ..."); kMsgInvalidRemap for a piece
  // that is not one prefix, one '=' and one replacement.
  static CErrorPtr parseRemaps(std::string_view text, std::vector<CRemap>& remaps);
  // The live parameter at `path` (from this object's root). When there is
  // none, it is created there (with plain objects for missing parents) and
  // bound to the definition found at the path itself, or else at the path
  // with the first matching remap prefix replaced, looked up in the shared
  // tree and then in this tree; an empty `remaps` stands for the collector's
  // own. Fails with kMsgNoDefinition or kMsgNotAParam.
  CErrorPtr findParam(std::string_view path, std::span<const CRemap> remaps, CAudioParam*& found);
  // Gives every live parameter whose definition names an enumerated
  // registry (`param-registry`) that registry's hook, once it exists.
  void attachSelectorHooks();
  // The definition findParam would bind the parameter at `path` to, without
  // creating anything; the same errors as findParam.
  CErrorPtr definitionFor(std::string_view path, std::span<const CRemap> remaps,
                          const CAudioParamDef*& found);
  // Held while the collector adds parameters to the instance tree; whoever
  // walks the parameters' part of the tree outside the host main thread's
  // construction holds it too. Under it only the collector's own lock and a
  // parameter not yet shared are locked.
  std::unique_lock<std::recursive_mutex> lockTree() { return std::unique_lock(treeLock); }
  // The live parameter created at `path`, or null.
  CAudioParam* existingParam(std::string_view path) const;

  // The active-change counter: one per live CAudioParamGuard.
  void beginChange();
  void endChange();
  std::int32_t activeChanges() const;
  // The preset-load counter: one per preset being applied.
  void beginPresetLoad();
  void endPresetLoad();
  std::int32_t presetLoads() const;

  // Not owned; must be removed before it is destroyed, at a time when no
  // change is in progress (listeners are called outside the collector's
  // locks, so a listener may change parameters itself).
  void addListener(CNotificationListener& listener);
  void removeListener(CNotificationListener& listener);
  // Tells every listener, in the order they were added.
  void notifyChange(const CAudioParamNotification& notification);
  // Delivers a batch in order.
  void deliver(std::span<const CAudioParamNotification> notifications);

 private:
  const CAudioParamDef* findDefinition(std::string_view path, std::span<const CRemap> remaps);
  CErrorPtr createParam(std::string_view path, const CAudioParamDef& definition,
                        CAudioParam*& created);
  // The object at `parentPath`, creating plain objects for the names the
  // tree does not hold yet.
  CErrorPtr ensureParents(std::string_view parentPath, CObject*& parent);
  std::vector<CNotificationListener*> listenersNow() const;
  void attachSelectorHook(CAudioParam& param);

  std::vector<CRemap> defaultRemaps;
  std::recursive_mutex treeLock;
  mutable std::mutex lock;
  std::int32_t activeChangeCount = 0;
  std::int32_t presetLoadCount = 0;
  std::map<std::string, CAudioParam*, std::less<>> params;
  mutable std::mutex listenersLock;
  std::vector<CNotificationListener*> listeners;
};

}  // namespace qln

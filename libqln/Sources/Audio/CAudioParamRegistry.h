#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CLittleEndian.h"
#include "Core/CObject.h"

namespace qln {

class CAudioParamGuard;
class CInputStream;
class COutputStream;
struct CAudioParamInfo;

// The parameters below one object path of an instance tree (tag
// "audio:param-registry"), turned into presets and back. Their stored names
// are their paths below `hierarchy`. The master registry also owns the
// instance's banks: the read-only "Factory ROM" bank from the embedded
// factory bank and the "Session Bank" whose current program the host state
// stores. An enumerated registry reads a stored bank from the application
// data.
//
// Locks, always in this order: the bank lock (banks and current program),
// the parameter-map lock, then each parameter's own lock through a guard.
// An enumerated registry's hook runs after the selector's lock is released
// (CAudioParamGuard defers it), so no parameter lock is held when it takes
// its own registry's locks; when another registry's preset moves the
// selector, that registry's locks come before the enumerated one's.
// Change notifications are delivered after both registry locks are released.
// [host main thread] or [editor thread]; never the audio thread.
class CAudioParamRegistry : public CObject, public CAudioParam::CSelectorHook {
 public:
  static constexpr const char* kTag = "audio:param-registry";

  static constexpr const char* kAttrHierarchy = "hierarchy";
  static constexpr const char* kAttrDefNameRemap = "def-name-remap";
  static constexpr const char* kAttrIsMaster = "is-master";
  static constexpr const char* kAttrIsEnumerated = "is-enumerated";
  static constexpr const char* kAttrIsElementEnum = "is-element-enum";
  static constexpr const char* kAttrId = "id";
  static constexpr const char* kAttrIsGlobalParamStorable = "is-global-param-storable";
  static constexpr const char* kAttrParamCollector = "param-collector";
  static constexpr const char* kAttrPresetNaming = "preset-naming";
  static constexpr const char* kAttrParamUndo = "param-undo";
  static constexpr const char* kAttrPresetNameParam = "preset-name-param";
  static constexpr const char* kAttrGroupNamesParam = "group-names-param";
  static constexpr const char* kAttrStoreName = "store-name";
  static constexpr const char* kAttrFile = "file";
  static constexpr const char* kAttrDefaultPreset = "default-preset";
  // The block ID older releases stored the default preset item with.
  static constexpr std::uint32_t kLegacyDefaultPresetId = CLittleEndian::packChars("adat");

  static constexpr const char* kFactoryBankName = "Factory ROM";
  static constexpr const char* kSessionBankName = "Session Bank";
  // The display name of the preset an empty Session Bank receives.
  static constexpr const char* kDefaultPresetName = "Default";
  static constexpr char kRemapListSeparator = ' ';
  // Undo steps are named `preset-naming` + this, then " (<group name>)".
  static constexpr const char* kActivateStepSuffix = " activate";
  static constexpr const char* kGroupOpen = " (";
  static constexpr const char* kGroupClose = ")";

  // What the preset-name parameter reads once the editor changed a value
  // the current preset stores.
  static constexpr const char* kUserPresetName = "User";
  static constexpr const char* kRomStepName = "ROM preset activate";
  static constexpr const char* kRenameStepName = "Program name change";
  static constexpr const char* kResetStepName = "Master reset";

  static constexpr const char* kMsgInvalidRemap =
      "@qlnstr_CAudioParamRegistry_init_InvalidRemap Invalid remapping string '%1' defined.";
  static constexpr const char* kMsgIncompatiblePreset =
      "@qlnstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.";
  static constexpr const char* kMsgIncompatibleBank =
      "@qlnstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.";
  static constexpr const char* kMsgPresetIndexError =
      "@qlnstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 "
      "specified.";
  static constexpr const char* kLogStoreRefused =
      "Stored presets '%s' refused, the shipped ones are used: %s";
  static constexpr const char* kMsgNonMasterRegistry =
      "@qlnstr_CAudioParamRegistry_acquireBank_NonMasterRegistry Acquiring bank in a non-master "
      "registry is an error.";

  // The object named by `param-undo` implements this to lend its history.
  class CUndoHost {
   public:
    virtual ~CUndoHost() = default;
    virtual CAudioParamUndo& paramUndo() = 0;
  };

  // Told when the banks, the current program or its name changed, after the
  // registry's locks are released, except when an enumerated registry's
  // preset follows a parameter change: then inside the operation that made
  // the change (perhaps under another registry's locks), so it must not
  // change parameters. See docs/parameter-changes.md.
  class CUpdateListener {
   public:
    virtual ~CUpdateListener() = default;
    // [any thread, not the audio thread]
    virtual void onRegistryUpdate(CAudioParamRegistry& registry) = 0;
    // The registry is being destroyed; it must not be used afterwards.
    virtual void onRegistryGone(CAudioParamRegistry&) {}
  };

  CAudioParamRegistry();
  // Tells the listeners that the registry is gone.
  ~CAudioParamRegistry() override;

  static void declare(CClassDecl& declaration);

  // Reads the attributes, finds the collector, the undo history and the
  // name parameters, and loads the banks (master) or the stored bank
  // (enumerated). A factory bank that does not load leaves the Session Bank
  // with the one preset `id` + ":Default", without an error.
  CErrorPtr init() override;

  // One preset record: a capture of the current parameters (non-master; the
  // index is ignored), Factory ROM preset `index` (master, fromFactory) or
  // Session Bank preset `index` (-1: the current program, refreshed from the
  // parameters first). `group` -1 saves all groups.
  CErrorPtr acquirePreset(bool fromFactory, std::int32_t index, std::int32_t group,
                          COutputStream& stream);
  // Master only: the Factory ROM, or the Session Bank with the current
  // program refreshed and the persistent values copied into every program.
  CErrorPtr acquireBank(bool fromFactory, COutputStream& stream);
  // Reads a whole preset record and applies it to group `group` (-1: all).
  // A record that does not read, is not of this registry or holds an entry
  // no parameter can take is refused before anything changes.
  CErrorPtr activatePreset(CInputStream& stream, bool includePersistent, std::int32_t group);
  // Reads a whole bank record into the Session Bank (as many presets as it
  // has) and applies the current program again. Refused, with nothing
  // changed, when the record does not read or a preset it would copy does
  // not belong to this registry or would be refused.
  CErrorPtr activateBank(CInputStream& stream, bool includePersistent);
  // Applies Factory ROM preset `index`; an index outside the bank does
  // nothing.
  CErrorPtr activateRomPreset(std::int32_t index);
  // Master only: keeps the current parameters and undo history with the
  // current program, then applies Session Bank preset `index` with its own
  // history (persistent parameters stay). Ignored for a negative, current or
  // out-of-range index.
  CErrorPtr setProgram(std::int32_t index);
  std::int32_t getProgram() const;
  // Names the current program (master) and shows the name. A name without
  // this registry's prefix is taken as a display name and gets it.
  CErrorPtr renameProgram(std::string_view name, std::int32_t group);
  // Master only: every parameter stored here and the preset name back to
  // their defaults, as one undo step.
  CErrorPtr masterReset();
  // A/B comparison on a second (shadow) state of the current program:
  // exchanging applies the shadow (as the activate undo step) and keeps the
  // state it replaced as the new shadow; updating copies the current state
  // into the shadow. Until the first update or exchange the shadow equals
  // the current state; switching programs forgets it.
  CErrorPtr exchangeShadowPreset();
  CErrorPtr updateShadowPreset();
  // Keeps the current state as the default preset and, when
  // `default-preset` names an item, stores it there (an "aprs" block) for
  // new instances. An undeclared item fails once the application runs.
  CErrorPtr storeDefaultPreset();
  // Applies the default preset (as the activate undo step): the one last
  // stored, else for the master the first program as the instance started
  // with it. Without one nothing changes.
  CErrorPtr activateDefaultPreset();
  // A preset of the current parameters storable here (persistent ones
  // included) that have elements in `group` (-1: all groups).
  CErrorPtr capturePreset(CAudioPreset& preset, std::int32_t group);
  // The editor changed `param` in `group`: when this registry would store it
  // in a preset, the preset-name parameter reads "User" from now on.
  CErrorPtr markUserEdit(const CAudioParam& param, std::int32_t group,
                         CAudioParamGuard* guard = nullptr);

  // Not owned; must be removed before it is destroyed. Removing waits for a
  // notification in progress.
  void addListener(CUpdateListener& listener);
  void removeListener(CUpdateListener& listener);

  // A parameter naming this registry in `param-registry` changed: its value
  // selects the stored preset to apply, within the same change.
  CErrorPtr applySelection(CAudioParam& param, const CAudioParamChange& change,
                           CAudioParamGuard& guard) override;

  // ---- What initialisation read ----

  // With the "." appended.
  const std::string& hierarchy() const { return hierarchyPath; }
  const std::vector<CAudioParamCollector::CRemap>& remaps() const { return remapPairs; }
  const std::string& id() const { return registryId; }
  bool isMaster() const { return master; }
  bool isEnumerated() const { return enumerated; }
  bool isElementEnum() const { return elementEnum; }
  bool isGlobalParamStorable() const { return globalParamStorable; }
  // Whether the `default-preset` item loaded into the first program.
  bool hasDefaultPreset() const { return defaultPresetLoaded; }
  CAudioParamCollector* collector() const { return paramCollector; }
  CAudioParamUndo* undo() const { return undoHistory; }
  CAudioParam* presetNameParam() const { return presetName; }

  // Copies, taken under the bank lock.
  CAudioPresetBank factoryBank() const;
  CAudioPresetBank sessionBank() const;
  CAudioPresetBank storedBank() const;

 private:
  using CParamMap = std::map<std::string, CAudioParam*, std::less<>>;

  CErrorPtr readRemaps();
  CErrorPtr findNameParam(std::string_view attrName, CAudioParam*& found);
  CErrorPtr loadStoredBank();
  CErrorPtr readStoredBank(const std::vector<std::uint8_t>& content, CAudioPresetBank& bank);
  void loadBanks();
  void loadDefaultPreset();
  void refreshParamMap();
  void collectParams(CObject& object, const std::string& storedPrefix);
  bool isStorableHere(const CAudioParamInfo& info, bool includePersistent) const;
  bool covers(const CAudioParam& param) const;
  CErrorPtr captureLocked(CAudioPreset& preset, std::int32_t group);
  void spreadPersistentLocked();
  CErrorPtr checkEntries(const CAudioPreset& preset);
  CErrorPtr checkPreset(const CAudioPreset& preset);
  CErrorPtr applyLocked(const CAudioPreset& preset, bool includePersistent, std::int32_t group,
                        CAudioParamGuard& guard);
  CErrorPtr applyEntries(const CAudioPreset& preset, bool includePersistent, std::int32_t group,
                         CAudioParamGuard& guard);
  CErrorPtr resetUnmentioned(const CAudioPreset& preset, bool includePersistent, std::int32_t group,
                             CAudioParamGuard& guard);
  CErrorPtr writePresetName(std::string_view fullName, std::int32_t group, CAudioParamGuard& guard);
  CErrorPtr applyStoredPreset(const CAudioParam& selector, std::int32_t group, std::int32_t element,
                              CAudioParamGuard& guard);
  std::string activateStepName(std::int32_t group) const;
  // Makes the registry's changes with one guard: `body(guard, updated)` runs
  // with the guard's batch open and the undo step `stepName` (none when
  // empty) on it; then the batch is delivered, the step submitted and, when
  // `body` set `updated`, the update event fired, with the registry's locks
  // free.
  template <typename Body>
  CErrorPtr runOperation(std::string_view stepName, bool isPresetLoad, Body&& body);
  void fireUpdate();

  std::string hierarchyPath;
  std::vector<CAudioParamCollector::CRemap> remapPairs;
  std::string registryId;
  std::string presetNamingText;
  std::string defaultPresetName;
  bool defaultPresetLoaded = false;
  bool master = false;
  bool enumerated = false;
  bool elementEnum = false;
  bool globalParamStorable = false;
  CAudioParamCollector* paramCollector = nullptr;
  CAudioParamUndo* undoHistory = nullptr;
  CAudioParam* presetName = nullptr;
  CAudioParam* groupNames = nullptr;

  // Recursive: capturing a master preset reads the current program's name
  // while setProgram and acquirePreset already hold it.
  mutable std::recursive_mutex bankLock;
  CAudioPresetBank factory;
  CAudioPresetBank session;
  CAudioPresetBank stored;
  std::int32_t currentProgram = 0;
  // One per Session Bank program; the current program's history is the live
  // one, its slot stays empty.
  std::vector<CAudioParamUndo::CSlot> undoSlots;
  CAudioPreset shadow;
  bool hasShadow = false;
  CAudioPreset defaultState;
  bool hasDefaultState = false;

  std::mutex paramMapLock;
  CParamMap params;

  // Held while listeners run, so that removing one waits for them; a
  // listener may add or remove listeners, hence recursive.
  std::recursive_mutex listenersLock;
  std::vector<CUpdateListener*> listeners;
};

}  // namespace qln

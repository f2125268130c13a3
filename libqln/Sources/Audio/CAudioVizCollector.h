#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioVizData.h"
#include "Core/CObject.h"

namespace qln {

class CAudioParamCollector;
class COutputStream;

// The engine side of the visualisation data path (tag "audio:viz-collector"):
// a fixed table of named slots that producers fill with records during each
// block, pulled by the editor as "viz-data" payloads, and the export slot names
// of the instance.
//
// Threads: the audio thread produces records and applies subscription
// changes; the editor thread subscribes and pulls. Each party
// holds a lock only for a swap or a store, and the audio thread never waits
// for one nor calls the system heap (records come from the pooled allocator).
//
// The parameters it listens to must outlive it; in the product they follow it
// in the instance tree.
class CAudioVizCollector : public CObject {
 public:
  static constexpr const char* kTag = "audio:viz-collector";
  static constexpr const char* kAttrParamCollector = "param-collector";
  // Path of the parameter whose non-zero value enables collection; without
  // one, or with the application constant "is-viz-always-active" true,
  // collection is always enabled.
  static constexpr const char* kAttrEnableVizParam = "audio.param-enable-viz";
  // Paths of the per-group parameters (kGroupCount elements each): the export
  // slot a group feeds (negative for none) and its two option numbers.
  static constexpr const char* kAttrExportSlotParam = "export-slot-param";
  static constexpr const char* kAttrExportOptParam1 = "export-opt-param1";
  static constexpr const char* kAttrExportOptParam2 = "export-opt-param2";
  // Live parameters of the instance that the export slot names are made of.
  static constexpr const char* kPathGroupNames = "plugin.modMain.io-params.group-names";
  static constexpr const char* kPathInstanceName = "plugin.modMain.instance-name";
  static constexpr const char* kPathHostTrackName = "plugin.modMain.host-track-name";

  static constexpr std::uint32_t kFindSlotByName = 0xFFFFFFFFu;
  static constexpr std::int32_t kSlotCount = 64;
  static constexpr std::int32_t kGroupCount = 8;
  static constexpr std::int32_t kExportSlotCount = kGroupCount;
  // A slot holds at most this many records between two pulls; later ones are
  // dropped, so an editor that stops pulling cannot drain the pool.
  static constexpr std::int32_t kMaxQueuedRecords = 256;

  static constexpr const char* kMsgInvalidSlot =
      "@qlnstr_CAudioVizCollector_listen_InvalidSlot Invalid visualisation slot index %1.";
  static constexpr const char* kMsgEmptyName =
      "@qlnstr_CAudioVizCollector_listen_EmptyName Visualisation slot name is empty.";
  static constexpr const char* kMsgNoFreeSlot =
      "@qlnstr_CAudioVizCollector_listen_NoFreeSlot No free visualisation slot for '%1'.";

  // Marks the export slot names stale when a per-group export parameter
  // changes, and republishes the group -> export slot table for producers.
  class CExportSlotParamListener : public CAudioParam::CLockedObserver {
   public:
    explicit CExportSlotParamListener(CAudioVizCollector& owner) : collector(owner) {}
    void onChangeLocked(CAudioParam& param, const CAudioParamChange& change) override;

   private:
    CAudioVizCollector& collector;
  };

  // Marks the export slot names stale when a name they are built from changes.
  class CNameParamListener : public CAudioParam::CLockedObserver {
   public:
    explicit CNameParamListener(CAudioVizCollector& owner) : collector(owner) {}
    void onChangeLocked(CAudioParam& param, const CAudioParamChange& change) override;

   private:
    CAudioVizCollector& collector;
  };

  CAudioVizCollector();
  ~CAudioVizCollector() override;

  static void declare(CClassDecl& declaration);

  // Resolves the listened parameters; every one of them is optional, so an
  // instance whose data lack them still collects (with no export slots).
  // [host main thread]
  CErrorPtr init() override;

  // [editor thread] +1 pending subscription for `client` on a slot found or
  // allocated by name (slotIndex == kFindSlotByName) or slot slotIndex renamed
  // to slotName; `slot` receives the slot's index. Fails with kMsgEmptyName,
  // kMsgNoFreeSlot or kMsgInvalidSlot.
  CErrorPtr listen(std::uint32_t client, std::string_view slotName, std::uint32_t slotIndex,
                   std::int32_t& slot);
  // [editor thread] -1 pending subscription for `client` on `slot`; an
  // invalid slot is ignored.
  void unlisten(std::uint32_t client, std::int32_t slot);
  // [editor thread] Stores `time` as the pull time and writes the
  // "viz-data" payload body that follows the listener id: the time (64-bit
  // float), then the groups (int32 record count, string slot name, the
  // records), ended by a count of 0. The records written are released.
  CErrorPtr writeVizData(double time, COutputStream& out);
  // [any thread, not the audio thread] The export slot names, in slot order
  // (empty strings for slots without a name).
  std::vector<std::string> exportSlotNames() const;

  // [audio thread] Applies the pending subscription deltas; never blocks
  // (try-lock; if busy, next block) and never allocates.
  void applyPendingSubscriptions() noexcept;
  // [audio thread] Whether records for `slot` are wanted: collection is
  // enabled and the slot has subscribers. Producers ask before building one.
  bool isCollecting(std::int32_t slot) const noexcept;
  // [audio thread] Appends `record` to the queue of `slot` and takes it over;
  // a record nobody collects, or beyond kMaxQueuedRecords, is released at
  // once. True when queued. Lock-free, no system heap.
  bool addRecord(std::int32_t slot, CAudioVizDataPtr record) noexcept;
  // [audio thread] At the start of each block: applies the pending
  // subscriptions and counts the block.
  void beginBlock() noexcept;
  // [audio thread] The blocks begun so far; producers stamp their records'
  // head.sequence with it.
  std::uint64_t sequenceNumber() const noexcept;
  // [any thread] The export slot group `group` feeds, or -1.
  std::int32_t exportSlotOfGroup(std::int32_t group) const noexcept;

  // [any thread] The applied subscription count of `slot` (0 for an invalid
  // slot).
  std::int32_t subscriberCount(std::int32_t slot) const noexcept;
  // [editor thread] The delta of (slot, client) not yet applied.
  std::int32_t pendingDelta(std::int32_t slot, std::uint32_t client) const;
  // [any thread, not the audio thread] The time of the last pull (0 before
  // the first).
  double lastPullTime() const;

 private:
  struct CPendingDelta {
    std::uint32_t client;
    std::int32_t delta;
  };

  // One slot of the slot manager. The queue is a lock-free stack that the
  // producer pushes on and the puller takes whole; the lock guards the name.
  struct CSlot {
    mutable std::mutex lock;
    std::string name;
    std::atomic<CAudioVizData*> queue{nullptr};
    std::atomic<std::int32_t> queued{0};
    std::atomic<std::int32_t> subscribers{0};
  };

  CErrorPtr findSlot(std::string_view slotName, std::uint32_t slotIndex, std::int32_t& slot);
  void addPendingDelta(std::int32_t slot, std::uint32_t client, std::int32_t delta);
  void dropAppliedDeltas();
  void storePullTime(double time);
  CErrorPtr writeSlot(CSlot& slot, COutputStream& out);
  void releaseQueues() noexcept;
  CErrorPtr findOptionalParam(std::string_view path, CAudioParam*& found);
  CErrorPtr findParamByAttr(std::string_view attrName, CAudioParam*& found);
  void listenParams();
  void unlistenParams();
  void markNamesStale() noexcept;
  void publishExportSlots() noexcept;
  std::vector<std::string> buildExportSlotNames() const;
  std::string exportBaseName() const;
  bool isEnabled() const noexcept;

  CAudioParamCollector* paramCollector = nullptr;
  bool alwaysActive = false;
  CAudioParam* enableParam = nullptr;
  CAudioParam* exportSlotParam = nullptr;
  CAudioParam* exportOptParam1 = nullptr;
  CAudioParam* exportOptParam2 = nullptr;
  CAudioParam* groupNamesParam = nullptr;
  CAudioParam* instanceNameParam = nullptr;
  CAudioParam* hostTrackNameParam = nullptr;
  CExportSlotParamListener exportSlotListener{*this};
  CNameParamListener nameListener{*this};

  // The slot manager; its lock serialises finding and allocating slots and
  // guards the pull time.
  std::array<CSlot, kSlotCount> slots;
  mutable std::mutex slotsLock;
  double pullTime = 0.0;
  // One bit per slot that may hold records: the list of slots with data.
  std::atomic<std::uint64_t> slotsWithData{0};
  std::atomic<std::uint64_t> sequence{0};

  // Pending subscription changes: slot -> (client, delta) pairs. The audio
  // thread applies them in place and marks them applied; the editor thread
  // frees them on its next change, so the audio thread never frees memory.
  mutable std::mutex pendingLock;
  std::map<std::int32_t, std::vector<CPendingDelta>> pending;
  bool pendingApplied = false;

  std::array<std::atomic<std::int32_t>, kGroupCount> groupExportSlots;
  mutable std::atomic<bool> namesStale{true};
  mutable std::mutex namesLock;
  mutable std::vector<std::string> exportNames;
};

}  // namespace qln

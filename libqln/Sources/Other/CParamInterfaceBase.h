#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoStep.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CObject.h"
#include "Other/CParamInterfaceMessage.h"

namespace qln {

class CAudioParamGuard;
class CParamInterfaceBaseConnector;

// The engine-side endpoint of the parameter interface. It executes the
// editor's messages (under its own lock, inside the base connector's) on the
// parameters, the registries and the undo history, and sends each client
// what concerns it: parameter values, registry states, the undo history.
//
// It also owns the undo history that every registry of the instance records
// into (their `param-undo` names it), sized by its `undo-count-max`, and
// announces each change of the history with the event "undo-history-change"
// and, to every client, the message "update-undo-history". The history
// exists from construction: registries declared before this object take it
// during their own initialisation.
//
// Listener ids come from the clients: client number << kClientShift | a
// local number; replies go to the client in the upper half. Unknown ids are
// ignored. Parameters and the collector must outlive the base (the instance
// tree creates them after it, and children are released in order).
class CParamInterfaceBase : public CObject, public CAudioParamRegistry::CUndoHost {
 public:
  static constexpr const char* kAttrBaseConnector = "base-connector";
  static constexpr const char* kAttrParamCollector = "param-collector";

  // The client messages it executes, in its event table's order.
  static constexpr const char* kEventCreateUndoData = "create-undo-data";
  static constexpr const char* kEventRemoveUndoData = "remove-undo-data";
  static constexpr const char* kEventSubmitUndoData = "submit-undo-data";
  static constexpr const char* kEventRequestUndoHistory = "request-undo-history";
  static constexpr const char* kEventSetUndoHistoryPos = "set-undo-history-pos";
  static constexpr const char* kEventListenParam = "listen-param";
  static constexpr const char* kEventUnlistenParam = "unlisten-param";
  static constexpr const char* kEventChangeParam = "change-param";
  static constexpr const char* kEventResetParam = "reset-param";
  static constexpr const char* kEventListenRegistry = "listen-registry";
  static constexpr const char* kEventUnlistenRegistry = "unlisten-registry";
  static constexpr const char* kEventSetCurrentProgram = "set-current-program";
  static constexpr const char* kEventRenamePreset = "rename-preset";
  static constexpr const char* kEventActivateFactoryPreset = "activate-factory-preset";
  static constexpr const char* kEventActivatePreset = "activate-preset";
  static constexpr const char* kEventRequestPreset = "request-preset";
  static constexpr const char* kEventRequestBank = "request-bank";
  static constexpr const char* kEventSetDefaultPreset = "set-default-preset";
  static constexpr const char* kEventActivateDefaultPreset = "activate-default-preset";
  static constexpr const char* kEventExchangeShadowPreset = "exchange-shadow-preset";
  static constexpr const char* kEventUpdateShadowPreset = "update-shadow-preset";

  static constexpr const char* kMsgUnknownMessage =
      "@qlnstr_CParamInterfaceBase_executeClientMessage_UnknownMessage Unknown client message "
      "'%1'.";
  static constexpr const char* kMsgNoParamRegistry =
      "@qlnstr_CParamInterfaceBase_getRegistry_NoParamRegistry No param registry object '%1' "
      "found.";
  static constexpr const char* kMsgParamRegistryNull =
      "@qlnstr_CParamInterfaceBase_getRegistry_ParamRegistryNULL Param registry object '%1' is "
      "NULL.";

  // An undo-data id of change-param that names no undo record.
  static constexpr std::uint32_t kNoUndoData = 0;
  static constexpr unsigned kClientShift = 16;
  // "update-registry" flag values.
  static constexpr std::int32_t kRegistryPlain = 0;
  static constexpr std::int32_t kRegistryMaster = 1;
  // The third field of "registry-data": one record follows.
  static constexpr std::int32_t kRegistryDataFollows = 1;

  // An undo record opened by "create-undo-data": the step's title and merge
  // settings (kind is the merge key, flag makes it mergeable) and the state
  // of each element before the record's first change of it.
  struct CUndoRecord {
    struct CState {
      CAudioParam* param = nullptr;
      CAudioParamUndoStep::CRecord record;
    };
    // (listener id, group, element) of every captured element.
    using CKey = std::tuple<std::uint32_t, std::int32_t, std::int32_t>;

    std::string title;
    std::int32_t kind = CAudioParamUndoStep::kNoMergeKey;
    bool flag = false;
    std::vector<CState> states;
    std::set<CKey> captured;
  };

  // Echoes every change of one parameter to the client that listens, as
  // "update-param". Attached for its lifetime.
  // [any thread, not the audio thread, under the parameter's lock]
  class CParamListener : public CAudioParam::CLockedObserver {
   public:
    CParamListener(CParamInterfaceBase& base, CAudioParam& param, std::uint32_t id);
    ~CParamListener() override;
    CParamListener(const CParamListener&) = delete;
    CParamListener& operator=(const CParamListener&) = delete;

    void onChangeLocked(CAudioParam& param, const CAudioParamChange& change) override;
    CAudioParam& param() const { return listened; }
    std::uint32_t id() const { return listenerId; }

   private:
    CParamInterfaceBase& owner;
    CAudioParam& listened;
    const std::uint32_t listenerId;
  };

  // Sends "update-registry" to its client whenever the registry changes, and
  // forgets the registry when it is destroyed. Attached for its lifetime.
  class CRegistryListener : public CAudioParamRegistry::CUpdateListener {
   public:
    CRegistryListener(CParamInterfaceBase& base, CAudioParamRegistry& registry, std::uint32_t id);
    ~CRegistryListener() override;
    CRegistryListener(const CRegistryListener&) = delete;
    CRegistryListener& operator=(const CRegistryListener&) = delete;

    void onRegistryUpdate(CAudioParamRegistry& registry) override;
    void onRegistryGone(CAudioParamRegistry& registry) override;
    // Null once the registry is gone.
    CAudioParamRegistry* registry() const { return listened.load(); }
    std::uint32_t id() const { return listenerId; }

   private:
    CParamInterfaceBase& owner;
    std::atomic<CAudioParamRegistry*> listened;
    const std::uint32_t listenerId;
  };

  CParamInterfaceBase();
  ~CParamInterfaceBase() override;

  static void declare(CClassDecl& declaration);

  // Finds the base connector and the collector, reads the history's
  // settings, learns the tree's registries and attaches to the connector.
  CErrorPtr init() override;

  CAudioParamUndo& paramUndo() override { return history; }
  CAudioParamCollector* collector() const { return paramCollector; }
  CParamInterfaceBaseConnector* connector() const { return baseConnector.load(); }

  // Executes one client message from `client`. Only the interface's own
  // messages run; any other event name of the object model fails with
  // kMsgUnknownMessage, so no message can reach the object's generic events.
  // [editor thread, under the base connector's lock]
  CErrorPtr executeClientMessage(const void* data, std::size_t size, std::uint32_t client);
  // Queues `message` for `client` through the connector (kAllClients: every
  // client); without a connector it is dropped. [any thread]
  CErrorPtr sendToClient(std::uint32_t client, CParamInterfaceMessage&& message);
  static std::uint32_t clientOf(std::uint32_t listenerId) { return listenerId >> kClientShift; }
  // The base connector is being destroyed or serves another base.
  // [host main thread]
  void onConnectorGone(CParamInterfaceBaseConnector& gone);

  // Elements captured so far by undo record `undoId`. [any thread]
  std::size_t capturedStateCount(std::uint32_t undoId) const;

 protected:
  // The message being executed, after its event name: handlers read their
  // payload here. [under the base's lock]
  CInputStream& input() { return in; }
  // Captures the state of one element of `param` into `record`, before the
  // record's first change of it. [under the base's lock]
  virtual CErrorPtr captureUndoState(CUndoRecord& record, CAudioParam& param, std::int32_t group,
                                     std::int32_t element);
  // Whether `event` is one of the client messages this base handles.
  virtual bool isClientMessage(std::string_view event) const;

 private:
  // Forwards history changes to the owner's event and to every client.
  class CHistoryListener : public CAudioParamUndo::CListener {
   public:
    explicit CHistoryListener(CParamInterfaceBase& base) : owner(base), ownerEvent(base) {}
    void onUndoHistoryChange(CAudioParamUndo& changed) override;

   private:
    CParamInterfaceBase& owner;
    CAudioParamUndo::COwnerEvent ownerEvent;
  };

  // Keeps the list of the tree's registries free of destroyed ones.
  class CRegistryWatch : public CAudioParamRegistry::CUpdateListener {
   public:
    explicit CRegistryWatch(CParamInterfaceBase& base) : owner(base) {}
    void onRegistryUpdate(CAudioParamRegistry&) override {}
    void onRegistryGone(CAudioParamRegistry& registry) override;

   private:
    CParamInterfaceBase& owner;
  };

  CErrorPtr onCreateUndoData(CEventParams& params, CObject* sender);
  CErrorPtr onRemoveUndoData(CEventParams& params, CObject* sender);
  CErrorPtr onSubmitUndoData(CEventParams& params, CObject* sender);
  CErrorPtr onRequestUndoHistory(CEventParams& params, CObject* sender);
  CErrorPtr onSetUndoHistoryPos(CEventParams& params, CObject* sender);
  CErrorPtr onListenParam(CEventParams& params, CObject* sender);
  CErrorPtr onUnlistenParam(CEventParams& params, CObject* sender);
  CErrorPtr onChangeParam(CEventParams& params, CObject* sender);
  CErrorPtr onResetParam(CEventParams& params, CObject* sender);
  CErrorPtr onListenRegistry(CEventParams& params, CObject* sender);
  CErrorPtr onUnlistenRegistry(CEventParams& params, CObject* sender);
  CErrorPtr onSetCurrentProgram(CEventParams& params, CObject* sender);
  CErrorPtr onRenamePreset(CEventParams& params, CObject* sender);
  CErrorPtr onActivateFactoryPreset(CEventParams& params, CObject* sender);
  CErrorPtr onActivatePreset(CEventParams& params, CObject* sender);
  CErrorPtr onRequestPreset(CEventParams& params, CObject* sender);
  CErrorPtr onRequestBank(CEventParams& params, CObject* sender);
  CErrorPtr onSetDefaultPreset(CEventParams& params, CObject* sender);
  CErrorPtr onActivateDefaultPreset(CEventParams& params, CObject* sender);
  CErrorPtr onExchangeShadowPreset(CEventParams& params, CObject* sender);
  CErrorPtr onUpdateShadowPreset(CEventParams& params, CObject* sender);

  // Reads a registry listener id and finds its registry.
  CErrorPtr readRegistry(CAudioParamRegistry*& registry, std::uint32_t& listenerId);
  // Reads a registry listener id and runs a command without payload on its registry.
  CErrorPtr runOnRegistry(CErrorPtr (CAudioParamRegistry::*command)());
  CErrorPtr findParam(const std::string& name, CAudioParam*& found);
  CErrorPtr sendParamState(const CParamListener& listener);
  CErrorPtr captureTouched(CUndoRecord& record, const CParamListener& listener, std::int32_t group,
                           std::int32_t first, std::int32_t count);
  CErrorPtr submitUndoRecord(CUndoRecord& record);
  CErrorPtr markUserEdit(CAudioParam& param, std::int32_t group, CAudioParamGuard& guard);
  CErrorPtr sendUndoHistory(std::uint32_t target);
  CErrorPtr sendRegistryUpdate(const CRegistryListener& listener);
  CErrorPtr sendRegistryData(std::uint32_t listenerId, std::int32_t request,
                             const CParamInterfaceMessage& record);
  void learnRegistries(CObject& object);

  mutable std::mutex lock;
  CMemoryReaderStatic in;
  CAudioParamCollector* paramCollector = nullptr;
  CAudioParamUndo history;
  CHistoryListener historyListener;
  std::atomic<CParamInterfaceBaseConnector*> baseConnector{nullptr};
  std::map<std::uint32_t, std::unique_ptr<CParamListener>> paramListeners;
  std::map<std::uint32_t, std::unique_ptr<CRegistryListener>> registryListeners;
  std::map<std::uint32_t, CUndoRecord> undoRecords;
  // Every registry of the tree, for marking user edits, and the remap pairs
  // they resolve definitions with.
  std::vector<CAudioParamRegistry*> registries;
  std::vector<CAudioParamCollector::CRemap> remaps;
  CRegistryWatch registryWatch;
};

}  // namespace qln

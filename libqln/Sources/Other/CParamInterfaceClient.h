#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/CMemoryReaderStatic.h"
#include "Core/CObject.h"
#include "Other/CParamInterfaceMessage.h"

namespace qln {

class CAudioPreset;
class CParamInterfaceClientConnector;
class CParamInterfaceParamListener;
class CParamInterfaceRegistryListener;
struct CParamInterfaceValue;

// The editor-side endpoint of the parameter interface: the editor's controls
// call its operations, which become messages executed synchronously by the
// engine's base; the engine's messages come back through the client
// connector's delivery and reach the listener whose id they name.
//
// Ids (listener ids and undo-data ids) are the connector's client number <<
// 16 | a local number from 1 up; local number 0 stands for the client
// itself. The client mirrors the engine's undo history and raises
// "undo-history-changed" to its object listeners when it changes.
// [editor thread]; its lock is held while it executes engine messages and
// while it changes its tables, and may be taken again by a listener.
class CParamInterfaceClient : public CObject {
 public:
  static constexpr const char* kAttrClientConnector = "client-connector";
  static constexpr const char* kEventUndoHistoryChanged = "undo-history-changed";

  // The engine messages it executes, in its event table's order.
  static constexpr const char* kEventUpdateUndoHistory = "update-undo-history";
  static constexpr const char* kEventUpdateParamInfo = "update-param-info";
  static constexpr const char* kEventUpdateParam = "update-param";
  static constexpr const char* kEventUpdateRegistry = "update-registry";
  static constexpr const char* kEventRegistryData = "registry-data";

  static constexpr std::uint32_t kLocalMask = 0xFFFFu;

  static constexpr const char* kMsgNoConnector =
      "@qlnstr_CParamInterfaceClient_send_NoConnector Client '%1' has no attached client "
      "connector.";

  CParamInterfaceClient();
  ~CParamInterfaceClient() override;

  static void declare(CClassDecl& declaration);

  // Finds the client connector (which must be initialised before the
  // client) and attaches to it.
  CErrorPtr init() override;

  CParamInterfaceClientConnector* connector() const { return clientConnector; }
  void onConnectorGone(CParamInterfaceClientConnector& gone);
  // Executes one engine message. [from the client connector's delivery]
  CErrorPtr executeBaseMessage(const void* data, std::size_t size);

  // ---- Parameters ----

  // Listens to the parameter at path `name`; `id` receives the listener id.
  // The listener is not owned and must stay until unlistenParam.
  CErrorPtr listenParam(std::string_view name, CParamInterfaceParamListener& listener,
                        std::uint32_t& id);
  CErrorPtr unlistenParam(std::uint32_t id);
  // Sets the elements of `value` (which must have the parameter's layout);
  // with an open undo record `undoId`, its first change of each element
  // captures that element's previous state.
  CErrorPtr changeParam(std::uint32_t id, const CParamInterfaceValue& value, std::uint32_t undoId);
  CErrorPtr resetParam(std::uint32_t id);

  // ---- Undo ----

  // Opens an undo record; `kind` is its merge key, `flag` makes it mergeable.
  CErrorPtr createUndoData(std::string_view title, std::int32_t kind, bool flag,
                           std::uint32_t& undoId);
  CErrorPtr submitUndoData(std::uint32_t undoId);
  CErrorPtr removeUndoData(std::uint32_t undoId);
  CErrorPtr requestUndoHistory();
  // Undoes or redoes until the history stands at `position`.
  CErrorPtr setUndoHistoryPos(std::int32_t position);
  // The mirror: the entries' titles (the start entry first) and the index of
  // the current one.
  std::vector<std::string> undoHistoryNames() const;
  std::int32_t undoHistoryPosition() const;

  // ---- Registries ----

  // Listens to the registry at path `name`; not owned, as listenParam.
  CErrorPtr listenRegistry(std::string_view name, CParamInterfaceRegistryListener& listener,
                           std::uint32_t& id);
  CErrorPtr unlistenRegistry(std::uint32_t id);
  CErrorPtr setCurrentProgram(std::uint32_t id, std::int32_t index);
  CErrorPtr activateFactoryPreset(std::uint32_t id, std::int32_t index);
  // Applies `preset` to all groups; a master first switches to `program`
  // unless it is -1.
  CErrorPtr activatePreset(std::uint32_t id, std::int32_t program, const CAudioPreset& preset);
  CErrorPtr renamePreset(std::uint32_t id, std::string_view name, std::int32_t group);
  // Answered by "registry-data" with `request`; index -1 is the current
  // program, group -1 all groups.
  CErrorPtr requestPreset(std::uint32_t id, std::int32_t request, bool fromFactory,
                          std::int32_t index, std::int32_t group);
  CErrorPtr requestBank(std::uint32_t id, std::int32_t request, bool fromFactory);
  CErrorPtr setDefaultPreset(std::uint32_t id);
  CErrorPtr activateDefaultPreset(std::uint32_t id);
  CErrorPtr exchangeShadowPreset(std::uint32_t id);
  CErrorPtr updateShadowPreset(std::uint32_t id);

 protected:
  // A fresh id; 0 when the client is not attached.
  std::uint32_t allocateId();
  // The id that stands for the client itself.
  std::uint32_t clientId() const;
  // Whether a derived table uses `id`.
  virtual bool isIdInUse(std::uint32_t id) const;
  CErrorPtr send(const CParamInterfaceMessage& message);
  // Sends `event` with int32 `fields`.
  CErrorPtr sendFields(std::string_view event, std::initializer_list<std::int32_t> fields);
  // The engine message being executed, after its event name.
  CInputStream& input() { return in; }
  std::recursive_mutex& clientLock() const { return lock; }

 private:
  CErrorPtr onUpdateUndoHistory(CEventParams& params, CObject* sender);
  CErrorPtr onUpdateParamInfo(CEventParams& params, CObject* sender);
  CErrorPtr onUpdateParam(CEventParams& params, CObject* sender);
  CErrorPtr onUpdateRegistry(CEventParams& params, CObject* sender);
  CErrorPtr onRegistryData(CEventParams& params, CObject* sender);

  mutable std::recursive_mutex lock;
  CMemoryReaderStatic in;
  CParamInterfaceClientConnector* clientConnector = nullptr;
  std::uint32_t lastLocal = 0;
  std::map<std::uint32_t, CParamInterfaceParamListener*> paramListeners;
  std::map<std::uint32_t, CParamInterfaceRegistryListener*> registryListeners;
  std::set<std::uint32_t> openUndoIds;
  std::vector<std::string> historyNames;
  std::int32_t historyPosition = 0;
};

}  // namespace qln

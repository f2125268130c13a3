#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CInputStream.h"
#include "Core/CResourceMap.h"
#include "Core/CTimerQueued.h"
#include "Other/CAudioInterfaceBase.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CInterfaceCreators.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "Other/CParamInterfaceParamListener.h"
#include "Other/CParamInterfaceRegistryListener.h"
#include "Other/CParamInterfaceValue.h"
#include "support/ParamFixture.h"
#include "support/TimerFixture.h"

namespace qln::test {

// Records what the client hands a parameter listener.
class CParamRecorder : public CParamInterfaceParamListener {
 public:
  struct CInfo {
    bool hasInfo = false;
    std::string visualName;
    bool hasValue = false;
    std::int32_t firstElement = 0;
  };

  void onParamInfo(const CAudioParamInfo* info, const CParamInterfaceValue* value) override {
    infos.push_back({info != nullptr, info ? info->visualName : std::string(), value != nullptr,
                     value ? value->firstElement : 0});
  }
  void onParamUpdate(const CParamInterfaceValue& value) override { updates.push_back(value); }

  std::vector<CInfo> infos;
  std::vector<CParamInterfaceValue> updates;
};

// Records registry states and, per request number, the bytes of the record
// that answered it.
class CRegistryRecorder : public CParamInterfaceRegistryListener {
 public:
  void onRegistryUpdate(const CState& state) override { states.push_back(state); }
  CErrorPtr onRegistryData(std::int32_t request, CInputStream& record) override {
    std::size_t available = 0;
    const std::uint8_t* bytes = record.getDirectMemory(available);
    data[request].assign(bytes, bytes + available);
    return nullptr;
  }

  std::vector<CState> states;
  std::map<std::int32_t, std::vector<std::uint8_t>> data;
};

// An engine tree under "plugin": the collector, the base connector, the
// audio base, a master registry "TEST" over "plugin" whose factory bank
// holds kProgramCount programs setting `gain` (group 0, element 0) to the
// program's index, and the parameters `gain` (defaults "1,2;3": group 0 has
// the elements 1 and 2, group 1 the element 3), `level` and the preset name
// `name`. An editor tree of its own, which carries the published root as
// the host binding gives it, holds the client connectors and clients.
class InterfaceFixture : public ParamFixture {
 protected:
  static constexpr const char* kRegistryPath = "plugin.param-registry";
  static constexpr const char* kBankResource = "test-bank.cbf";
  static constexpr std::int32_t kProgramCount = 3;

  InterfaceFixture() {
    EXPECT_FALSE(registry.registerCreators(CInterfaceCreators::table()));
    EXPECT_FALSE(registry.registerCreators(CTimerQueued::creators()));
    previousTimers = CTimerQueued::setWindowTimerSource(&timers);
    previousResources = CResourceMap::setActive(&resources);
  }

  ~InterfaceFixture() override {
    editor.reset();
    CResourceMap::setActive(previousResources);
    CTimerQueued::setWindowTimerSource(previousTimers);
  }

  static std::string programName(std::int32_t index) {
    return "TEST:Program " + std::to_string(index);
  }

  // Builds and initialises the engine tree; `baseAttrs` change the base's.
  void buildEngine(const CAttrs& baseAttrs = {}) {
    CObject& plugin = *instance->findObject("plugin");
    baseConnector = &dynamic_cast<CParamInterfaceBaseConnectorUni&>(build(
        plugin, CDataNode(CParamInterfaceBaseConnectorUni::kTag, "interface-base-connector")));
    CDataNode baseNode(CAudioInterfaceBase::kTag, "interface-base");
    for (const auto& [attr, value] :
         with({{CParamInterfaceBase::kAttrBaseConnector, "^interface-base-connector"},
               {CParamInterfaceBase::kAttrParamCollector, "^param-collector"},
               {CAudioParamUndo::kAttrUndoCountMax, "32"}},
              baseAttrs)) {
      baseNode.attr(attr, value);
    }
    base = &dynamic_cast<CAudioInterfaceBase&>(build(plugin, baseNode));
    CDataNode registryNode(CAudioParamRegistry::kTag, "param-registry");
    registryNode.attr(CAudioParamRegistry::kAttrHierarchy, "plugin")
        .attr(CAudioParamRegistry::kAttrDefNameRemap, "plugin=audio")
        .attr(CAudioParamRegistry::kAttrId, "TEST")
        .attr(CAudioParamRegistry::kAttrIsMaster, "true")
        .attr(CAudioParamRegistry::kAttrFile, kBankResource)
        .attr(CAudioParamRegistry::kAttrParamCollector, "^param-collector")
        .attr(CAudioParamRegistry::kAttrParamUndo, "^interface-base")
        .attr(CAudioParamRegistry::kAttrPresetNaming, "Test preset")
        .attr(CAudioParamRegistry::kAttrPresetNameParam, "plugin.name");
    master = &dynamic_cast<CAudioParamRegistry&>(build(plugin, registryNode));
    // Created after the base, so that they outlive it as in the product.
    gain = &param("gain", with(floatParamAttrs(), {{CAudioParamDef::kAttrDefValues, "1,2;3"}}));
    level = &param("level", floatParamAttrs());
    name = &param("name", stringParamAttrs());
    installFactoryBank();
    initOrThrow(*baseConnector);
    initOrThrow(*master);
    initOrThrow(*base);
    editor
        ->setAttr(CParamInterfaceBaseConnector::kAttrRootPtr,
                  instance->getAttr(CParamInterfaceBaseConnector::kAttrRootPtr))
        .report();
  }

  // The gain record of a program: group 0, element 0 set to `value`.
  std::vector<std::uint8_t> gainRecord(double value) {
    CAudioParam stored;
    stored.bind(*gain->definition(), nullptr);
    EXPECT_FALSE(stored.setValue(0, 0, value, nullptr));
    return recordOf(stored);
  }

  void installFactoryBank() {
    CAudioPresetBank bank("Bank");
    for (std::int32_t k = 0; k < kProgramCount; ++k) {
      CAudioPreset preset(programName(k));
      preset.setEntry("gain", gainRecord(k));
      bank.addPreset(preset);
    }
    CWriteSeqBuffer block;
    EXPECT_FALSE(bank.writeBlock(block));
    const std::vector<std::uint8_t> bytes = bytesOf(block);
    bankBlob = RecordBytes().u32(static_cast<std::uint32_t>(bytes.size())).bytes;
    bankBlob.insert(bankBlob.end(), bytes.begin(), bytes.end());
    bankDirectory[0] = {bankBlob.data(), kBankResource};
    resources.addDirectory(bankDirectory);
  }

  static void initOrThrow(CObject& object) {
    if (CErrorPtr error = object.initialize()) throw std::runtime_error(error->message());
  }

  // A client connector and an audio client in the editor tree.
  CAudioInterfaceClient& addClient(const CAttrs& clientAttrs = {}) {
    const std::string suffix = std::to_string(++clientsMade);
    CDataNode connectorNode(CParamInterfaceClientConnectorUni::kTag, "connector" + suffix);
    connectorNode.attr(CParamInterfaceClientConnectorUni::kAttrBaseConnector,
                       "plugin.interface-base-connector");
    auto& connector =
        dynamic_cast<CParamInterfaceClientConnectorUni&>(build(*editor, connectorNode));
    initOrThrow(connector);
    CDataNode clientNode(CAudioInterfaceClient::kTag, "client" + suffix);
    clientNode.attr(CParamInterfaceClient::kAttrClientConnector, "^connector" + suffix);
    for (const auto& [attr, value] : clientAttrs) clientNode.attr(attr, value);
    auto& client = dynamic_cast<CAudioInterfaceClient&>(build(*editor, clientNode));
    initOrThrow(client);
    return client;
  }

  static CParamInterfaceClientConnectorUni& connectorOf(CParamInterfaceClient& client) {
    return dynamic_cast<CParamInterfaceClientConnectorUni&>(*client.connector());
  }

  // What the connector's timer tick does.
  static void deliver(CParamInterfaceClient& client) { connectorOf(client).deliverQueued(); }

  // Executes a message built by hand as if `client` had sent it.
  CErrorPtr sendRaw(CParamInterfaceClient& client, const RecordBytes& message) {
    return baseConnector->processClientData(message.bytes.data(), message.bytes.size(),
                                            connectorOf(client).clientNumber());
  }

  std::size_t queued(CParamInterfaceClient& client) const {
    return baseConnector->queuedCount(connectorOf(client).clientNumber());
  }

  CFakeTimerSource timers;
  CPeriodicTimerSource* previousTimers = nullptr;
  CResourceMap resources;
  CResourceMap* previousResources = nullptr;
  std::vector<std::uint8_t> bankBlob;
  CResourceEntry bankDirectory[2] = {{nullptr, nullptr}, {nullptr, nullptr}};

  CParamInterfaceBaseConnectorUni* baseConnector = nullptr;
  CAudioInterfaceBase* base = nullptr;
  CAudioParamRegistry* master = nullptr;
  CAudioParam* gain = nullptr;
  CAudioParam* level = nullptr;
  CAudioParam* name = nullptr;
  CObjectPtr editor = std::make_unique<CObject>();
  int clientsMade = 0;
};

}  // namespace qln::test

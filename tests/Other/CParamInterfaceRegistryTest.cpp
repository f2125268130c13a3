/*
 * Drives the registry messages that the editor's preset controls send through a client connected
 * to the interface base, and checks both the parameters and the registry states that come back.
 * The fixture builds the engine, adds one client and makes it listen to the registry at
 * kRegistryPath, so each test starts with the first update-registry state already in recorder.
 * Tests then issue program, preset, request, shadow and default calls by the listener id. They
 * read the result either from the live parameters or from the newest state that lastState
 * delivers. Error tests check the messages for an unknown id, a released master and an unlistened
 * registry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CMemoryReaderStatic.h"
#include "support/InterfaceFixture.h"

namespace qln::test {
namespace {

// The registry messages, driven as the editor's preset controls drive them.
class CParamInterfaceRegistryTest : public InterfaceFixture {
 protected:
  void SetUp() override {
    buildEngine();
    client = &addClient();
    // Listening queues the first update-registry state, and delivering it here is what gives
    // ListeningSendsTheRegistryState exactly one state to inspect.
    ASSERT_FALSE(client->listenRegistry(kRegistryPath, recorder, id));
    deliver(*client);
  }

  // The state the last "update-registry" brought.
  const CParamInterfaceRegistryListener::CState& lastState() {
    // Delivers first, so a state queued by the call just made reaches recorder before the newest
    // one is read.
    deliver(*client);
    EXPECT_FALSE(recorder.states.empty());
    return recorder.states.back();
  }

  // Expected program list: programName(k) for each of kProgramCount slots, with each non-empty
  // entry of changed put into its own slot, so {"", "", X} replaces slot 2 only.
  static std::vector<std::string> programNames(const std::vector<std::string>& changed = {}) {
    std::vector<std::string> names;
    for (std::int32_t k = 0; k < kProgramCount; ++k) names.push_back(programName(k));
    for (std::size_t k = 0; k < changed.size(); ++k) {
      if (!changed[k].empty()) names[k] = changed[k];
    }
    return names;
  }

  CAudioInterfaceClient* client = nullptr;
  CRegistryRecorder recorder;
  // Listener id returned by listenRegistry; every registry call below names the registry by it.
  std::uint32_t id = 0;
};

TEST_F(CParamInterfaceRegistryTest, ListeningSendsTheRegistryState) {
  ASSERT_EQ(recorder.states.size(), 1u);
  const CParamInterfaceRegistryListener::CState& state = recorder.states[0];
  EXPECT_EQ(state.flag, CParamInterfaceBase::kRegistryMaster);
  EXPECT_EQ(state.registryId, "TEST");
  EXPECT_EQ(state.currentProgram, 0);
  EXPECT_EQ(state.programNames, programNames());
}

TEST_F(CParamInterfaceRegistryTest, ProgramEventsReachTheRegistryAndComeBack) {
  // Program 2 sets gain to 2.0, and the registry reports 2 as current.
  ASSERT_FALSE(client->setCurrentProgram(id, 2));
  EXPECT_EQ(master->getProgram(), 2);
  EXPECT_EQ(gain->value(0, 0), 2.0);
  EXPECT_EQ(lastState().currentProgram, 2);

  // Activating factory preset 1 while program 2 is current loads its gain of 1.0 and copies its
  // name into slot 2, not slot 1.
  ASSERT_FALSE(client->activateFactoryPreset(id, 1));
  EXPECT_EQ(gain->value(0, 0), 1.0);
  EXPECT_EQ(lastState().programNames, programNames({"", "", programName(1)}));

  // Index -1 renames the current program: the name parameter holds the bare text, while the
  // program list shows it with the registry id as prefix.
  ASSERT_FALSE(client->renamePreset(id, "Renamed", -1));
  EXPECT_EQ(name->stringValue(0, 0), "Renamed");
  EXPECT_EQ(lastState().programNames, programNames({"", "", "TEST:Renamed"}));
}

TEST_F(CParamInterfaceRegistryTest, ActivatePresetAppliesTheRecordToTheGivenProgram) {
  // The preset's name carries the registry id prefix; activating it into program 1 switches to
  // that program, applies the gain record and stores the name in slot 1.
  CAudioPreset preset("TEST:Sent");
  preset.setEntry("gain", gainRecord(5.0));
  ASSERT_FALSE(client->activatePreset(id, 1, preset));
  EXPECT_EQ(master->getProgram(), 1);
  EXPECT_EQ(gain->value(0, 0), 5.0);
  EXPECT_EQ(lastState().programNames, programNames({"", "TEST:Sent"}));

  // A name whose prefix differs from the registry id is refused as incompatible.
  CAudioPreset foreign("OTHR:Sent");
  CErrorPtr error = client->activatePreset(id, -1, foreign);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CAudioParamRegistry_activatePreset_IncompatiblePreset");
}

TEST_F(CParamInterfaceRegistryTest, RequestsAreAnsweredWithRecordsUnderTheirNumbers) {
  // Request numbers 41 to 43 key the replies in recorder.data: 41 asks for factory program 1, 42
  // for the current state after gain becomes 8.0, and 43 for the factory bank.
  ASSERT_FALSE(client->requestPreset(id, 41, true, 1, -1));
  ASSERT_FALSE(gain->setValue(0, 0, 8.0, nullptr));
  ASSERT_FALSE(client->requestPreset(id, 42, false, -1, -1));
  ASSERT_FALSE(client->requestBank(id, 43, true));
  deliver(*client);

  CAudioPreset factory;
  CMemoryReaderStatic factoryReader(recorder.data[41].data(), recorder.data[41].size());
  ASSERT_FALSE(factory.read(factoryReader));
  EXPECT_EQ(factory.name(), programName(1));
  EXPECT_EQ(*factory.entry("gain"), gainRecord(1.0));

  // The current program is captured from the parameters first.
  CAudioPreset current;
  CMemoryReaderStatic currentReader(recorder.data[42].data(), recorder.data[42].size());
  ASSERT_FALSE(current.read(currentReader));
  // Expected current record: a parameter bound to gain's definition, holding the 8.0 set above
  // plus the start values 2.0 and 3.0 that the other elements keep.
  CAudioParam expected;
  expected.bind(*gain->definition(), nullptr);
  ASSERT_FALSE(expected.setValues(0, 0, 2, std::vector<double>{8.0, 2.0}.data(), nullptr));
  ASSERT_FALSE(expected.setValue(1, 0, 3.0, nullptr));
  EXPECT_EQ(*current.entry("gain"), recordOf(expected));

  CAudioPresetBank bank;
  CMemoryReaderStatic bankReader(recorder.data[43].data(), recorder.data[43].size());
  ASSERT_FALSE(bank.read(bankReader));
  EXPECT_EQ(bank.name(), CAudioParamRegistry::kFactoryBankName);
  EXPECT_EQ(bank.size(), static_cast<std::size_t>(kProgramCount));

  // Index kProgramCount is one past the last factory program.
  CErrorPtr error = client->requestPreset(id, 44, true, kProgramCount, -1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CAudioParamRegistry_acquirePreset_PresetIndexError");
}

TEST_F(CParamInterfaceRegistryTest, ShadowPresetSwapsTheTwoStates) {
  // The shadow stores gain 1.0, and the next two exchanges swap it with 5.0 and then back.
  ASSERT_FALSE(client->updateShadowPreset(id));
  ASSERT_FALSE(gain->setValue(0, 0, 5.0, nullptr));
  ASSERT_FALSE(client->exchangeShadowPreset(id));
  EXPECT_EQ(gain->value(0, 0), 1.0);
  ASSERT_FALSE(client->exchangeShadowPreset(id));
  EXPECT_EQ(gain->value(0, 0), 5.0);
  // Each exchange is one undo step.
  EXPECT_EQ(base->paramUndo().stepCount(), 2);

  // Switching programs forgets the shadow: the next exchange finds it equal
  // to the state.
  ASSERT_FALSE(client->setCurrentProgram(id, 1));
  // After the program switch the shadow is gone, so the exchange keeps 7.0.
  ASSERT_FALSE(gain->setValue(0, 0, 7.0, nullptr));
  ASSERT_FALSE(client->exchangeShadowPreset(id));
  EXPECT_EQ(gain->value(0, 0), 7.0);
}

TEST_F(CParamInterfaceRegistryTest, DefaultPresetIsTheStoredStateElseTheFirstProgram) {
  ASSERT_FALSE(gain->setValue(0, 0, 6.0, nullptr));
  // With no stored default, the first program is loaded, which sets gain to 0.0.
  ASSERT_FALSE(client->activateDefaultPreset(id));
  EXPECT_EQ(gain->value(0, 0), 0.0);

  ASSERT_FALSE(gain->setValue(0, 0, 3.0, nullptr));
  // Stores gain 3.0 as the default, which the later activation restores over 8.0.
  ASSERT_FALSE(client->setDefaultPreset(id));
  ASSERT_FALSE(gain->setValue(0, 0, 8.0, nullptr));
  ASSERT_FALSE(client->activateDefaultPreset(id));
  EXPECT_EQ(gain->value(0, 0), 3.0);
}

TEST_F(CParamInterfaceRegistryTest, UnknownAndVanishedRegistriesAreErrors) {
  // An id that no listener was given fails with NoParamRegistry.
  CErrorPtr error = client->setCurrentProgram(12345, 1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CParamInterfaceBase_getRegistry_NoParamRegistry No param registry object "
            "'12345' found.");

  // Releasing the master leaves the listener in place, so its id resolves to a null registry and
  // fails with a different message.
  ASSERT_FALSE(instance->findObject("plugin")->releaseChild(*master));
  error = client->setCurrentProgram(id, 1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CParamInterfaceBase_getRegistry_ParamRegistryNULL Param registry object '" +
                std::to_string(id) + "' is NULL.");
  // Editing still works without the registry that was told of edits.
  CParamRecorder values;
  std::uint32_t gainId = 0;
  ASSERT_FALSE(client->listenParam("plugin.gain", values, gainId));
  ASSERT_FALSE(client->changeParam(gainId,
                                   CParamInterfaceValue::ofFloats(*gain->info(), 0, 0, {4.0}),
                                   CParamInterfaceBase::kNoUndoData));
  EXPECT_EQ(gain->value(0, 0), 4.0);
}

TEST_F(CParamInterfaceRegistryTest, UnlistenedRegistryStopsReporting) {
  // After unlisten, program changes queue no state, and the id is no longer known at all, which
  // gives NoParamRegistry rather than the null-registry error.
  ASSERT_FALSE(client->unlistenRegistry(id));
  recorder.states.clear();
  ASSERT_FALSE(master->setProgram(1));
  deliver(*client);
  EXPECT_TRUE(recorder.states.empty());
  CErrorPtr error = client->setCurrentProgram(id, 2);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CParamInterfaceBase_getRegistry_NoParamRegistry");
}

}  // namespace
}  // namespace qln::test

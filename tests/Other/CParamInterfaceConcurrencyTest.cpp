#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/InterfaceFixture.h"

namespace qln::test {
namespace {

constexpr int kHostChanges = 2000;
constexpr int kEditorRounds = 200;
// Values the host writes cycle through this many steps of the range 0..10.
constexpr int kValueSteps = 10;

class CParamInterfaceConcurrencyTest : public InterfaceFixture {
 protected:
  void SetUp() override { buildEngine(); }
};

// The last value the client heard for (group, element), or -1.
double lastHeard(const CParamRecorder& recorder, std::int32_t group, std::int32_t element) {
  for (auto update = recorder.updates.rbegin(); update != recorder.updates.rend(); ++update) {
    if (update->group == group && update->firstElement <= element &&
        element < update->firstElement + update->elementCount) {
      return update->value(element - update->firstElement);
    }
  }
  return -1.0;
}

// Host automation changes parameters on its own thread while the editor's
// client, on this thread, listens, edits in undo records, walks the history
// and takes its deliveries. Every echo is queued inside its change, so once
// both stop the client has heard the values the parameters hold.
TEST_F(CParamInterfaceConcurrencyTest, HostAutomationAndEditorShareTheParameters) {
  CAudioInterfaceClient& client = addClient();
  CParamRecorder gainHeard;
  CParamRecorder levelHeard;
  std::uint32_t gainId = 0;
  std::uint32_t levelId = 0;
  ASSERT_FALSE(client.listenParam("plugin.gain", gainHeard, gainId));
  ASSERT_FALSE(client.listenParam("plugin.level", levelHeard, levelId));

  std::atomic<bool> hostDone{false};
  std::thread host([&] {
    for (int k = 0; k < kHostChanges; ++k) {
      const double value = k % kValueSteps;
      EXPECT_FALSE(gain->setValue(0, 0, value, nullptr));
      EXPECT_FALSE(level->setValue(0, 0, value, nullptr));
    }
    hostDone = true;
  });

  for (int round = 0; round < kEditorRounds || !hostDone; ++round) {
    std::uint32_t undoId = 0;
    ASSERT_FALSE(client.createUndoData("Edit", -1, false, undoId));
    const double value = round % kValueSteps;
    ASSERT_FALSE(client.changeParam(
        gainId, CParamInterfaceValue::ofFloats(*gain->info(), 0, 1, {value}), undoId));
    ASSERT_FALSE(client.changeParam(
        levelId, CParamInterfaceValue::ofFloats(*level->info(), 1, 0, {value}), undoId));
    ASSERT_FALSE(client.submitUndoData(undoId));
    ASSERT_FALSE(client.setUndoHistoryPos(client.undoHistoryPosition() - 1));
    ASSERT_FALSE(client.setUndoHistoryPos(client.undoHistoryPosition() + 1));
    if (round % kValueSteps == 0) {
      ASSERT_FALSE(client.unlistenParam(levelId));
      ASSERT_FALSE(client.listenParam("plugin.level", levelHeard, levelId));
    }
    deliver(client);
  }
  host.join();
  deliver(client);

  EXPECT_EQ(lastHeard(gainHeard, 0, 0), gain->value(0, 0));
  EXPECT_EQ(lastHeard(gainHeard, 0, 1), gain->value(0, 1));
  EXPECT_EQ(lastHeard(levelHeard, 0, 0), level->value(0, 0));
  EXPECT_EQ(lastHeard(levelHeard, 1, 0), level->value(1, 0));
  EXPECT_GT(base->paramUndo().stepCount(), 0);
}

}  // namespace
}  // namespace qln::test

/*
 * Tests CAudioParamUndo. A step is opened with beginStep, filled by parameter writes made through
 * a guard carrying the step, and handed back with submitStep. The tests then drive undo and redo
 * and check the restored values, the notifications, and which changes are recorded. They also
 * cover how mergeable steps fold together, how submitting after undo truncates the history, how
 * countMax trims it, and how often the listener hears of the history.
 */
#include <gtest/gtest.h>

#include "Audio/CAudioParamGuard.h"
#include "Audio/CAudioParamUndo.h"
#include "support/ParamFixture.h"

namespace qln::test {
namespace {

class CAudioParamUndoTest : public ParamFixture {
 protected:
  // Sets value 0 of (0, 0) inside a step of its own and submits it.
  void step(const char* name, std::initializer_list<std::pair<CAudioParam*, double>> writes,
            bool mergeable = false, std::int32_t key = CAudioParamUndoStep::kNoMergeKey) {
    // The step is owned by the test until submitStep. The guard lives in its own scope, so it is
    // gone before the step is handed back.
    std::unique_ptr<CAudioParamUndoStep> opened = history.beginStep(name, mergeable, key);
    {
      CAudioParamGuard guard(collector);
      guard.setUndoStep(opened.get());
      // ASSERT_FALSE inside this void helper only returns from the helper, not from the test.
      for (const auto& [p, value] : writes) ASSERT_FALSE(p->setValue(0, 0, value, nullptr, &guard));
    }
    history.submitStep(std::move(opened));
  }

  // historyNames fills the list and sets position to the index of the current step, with
  // kHistoryStart at index 0.
  std::vector<std::string> names(std::int32_t& position) const {
    std::vector<std::string> list;
    history.historyNames(list, position);
    return list;
  }

  CAudioParamUndo history{collector};
};

TEST_F(CAudioParamUndoTest, UndoAndRedoWriteBackInOneBatchDeliveredAtTheEnd) {
  CAudioParam& a = param("a", floatParamAttrs());
  CAudioParam& b = param("b", floatParamAttrs());
  // Three writes in one step: a ends at 4 and b at 3. Undo must bring both back to their value
  // from before the step.
  step("Two knobs", {{&a, 2.0}, {&b, 3.0}, {&a, 4.0}});

  // Every notification of the undo sees both parameters already restored.
  struct CCheck : CAudioParamCollector::CNotificationListener {
    CAudioParam* first;
    CAudioParam* second;
    std::vector<std::pair<double, double>> seen;
    std::vector<bool> replay;
    void onParamNotification(const CAudioParamNotification& n) override {
      seen.emplace_back(first->value(0, 0), second->value(0, 0));
      replay.push_back(n.isUndoReplay);
    }
  } check;
  check.first = &a;
  check.second = &b;
  collector->addListener(check);

  ASSERT_FALSE(history.undo());
  EXPECT_EQ(a.value(0, 0), 1.0);
  EXPECT_EQ(b.value(0, 0), 1.0);
  // Three recorded writes give three notifications, and each one already sees both values at 1.0.
  ASSERT_EQ(check.seen.size(), 3u);
  for (const auto& values : check.seen) EXPECT_EQ(values, std::make_pair(1.0, 1.0));
  EXPECT_TRUE(check.replay[0]);

  ASSERT_FALSE(history.redo());
  EXPECT_EQ(a.value(0, 0), 4.0);
  EXPECT_EQ(b.value(0, 0), 3.0);
  // check is a local, so it is removed before it goes out of scope.
  collector->removeListener(check);

  // Replays are not recorded again: the history still holds one step.
  EXPECT_EQ(history.stepCount(), 1);
}

// The non-storable parameter's writes are not recorded. A step holding only such writes is
// discarded, and undo leaves them in place.
TEST_F(CAudioParamUndoTest, OnlyStorableAndPersistentParametersAreRecorded) {
  CAudioParam& global =
      param("global", with(floatParamAttrs(), {{CAudioParamDef::kAttrIsStorable, "false"}}));
  CAudioParam& persistent =
      param("persistent", with(floatParamAttrs(), {{CAudioParamDef::kAttrIsPersistent, "true"}}));
  step("Global only", {{&global, 5.0}});
  EXPECT_EQ(history.stepCount(), 0);  // a step without changes is discarded
  step("Both", {{&global, 6.0}, {&persistent, 7.0}});
  ASSERT_FALSE(history.undo());
  EXPECT_EQ(global.value(0, 0), 6.0);
  EXPECT_EQ(persistent.value(0, 0), 1.0);
}

// Consecutive mergeable steps with the same key fold into one: three drags with key 7 give one
// step. A new key, a different parameter, or a non-mergeable step each start a new step, giving 4.
TEST_F(CAudioParamUndoTest, MergeableStepsWithTheSameKeyBecomeOne) {
  CAudioParam& a = param("a", floatParamAttrs());
  CAudioParam& b = param("b", floatParamAttrs());
  step("Drag", {{&a, 2.0}}, true, 7);
  step("Drag", {{&a, 3.0}}, true, 7);
  step("Drag", {{&a, 4.0}}, true, 7);
  EXPECT_EQ(history.stepCount(), 1);
  step("Drag", {{&a, 5.0}}, true, 8);   // another key
  step("Drag", {{&b, 5.0}}, true, 8);   // another parameter
  step("Drag", {{&b, 6.0}}, false, 8);  // not mergeable
  EXPECT_EQ(history.stepCount(), 4);

  // The three undos remove b's two steps and a's key-8 step, leaving a at 4. The next undo removes
  // the merged drag and returns a to its first value.
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(history.undo());
  EXPECT_EQ(a.value(0, 0), 4.0);
  ASSERT_FALSE(history.undo());
  EXPECT_EQ(a.value(0, 0), 1.0);  // the value before the first drag step
  ASSERT_FALSE(history.redo());
  EXPECT_EQ(a.value(0, 0), 4.0);
}

TEST_F(CAudioParamUndoTest, SubmittingAfterUndoDropsTheRedoPart) {
  CAudioParam& a = param("a", floatParamAttrs());
  step("One", {{&a, 2.0}});
  step("Two", {{&a, 3.0}});
  step("Three", {{&a, 4.0}});
  // Two undos from "Three" leave position 1, at "One".
  ASSERT_FALSE(history.undo());
  ASSERT_FALSE(history.undo());
  std::int32_t position = -1;
  EXPECT_EQ(names(position),
            (std::vector<std::string>{CAudioParamUndo::kHistoryStart, "One", "Two", "Three"}));
  EXPECT_EQ(position, 1);

  // Submitting at position 1 drops "Two" and "Three", so "Four" becomes the last step and redo has
  // nothing left to apply.
  step("Four", {{&a, 5.0}});
  EXPECT_EQ(names(position),
            (std::vector<std::string>{CAudioParamUndo::kHistoryStart, "One", "Four"}));
  EXPECT_EQ(position, 2);
  ASSERT_FALSE(history.redo());  // nothing to redo
  EXPECT_EQ(a.value(0, 0), 5.0);
}

TEST_F(CAudioParamUndoTest, CountMaxBelowFiveKeepsFourSteps) {
  struct CCase {
    const char* attribute;
    std::int32_t kept;
  };
  for (const CCase c :
       {CCase{"2", 4}, CCase{"5", 5}, CCase{"", CAudioParamUndo::kDefaultCountMax}}) {
    // A fresh owner per case keeps an attribute from carrying over to the next case.
    CObject owner;
    if (*c.attribute) {
      ASSERT_FALSE(owner.setAttr(CAudioParamUndo::kAttrUndoCountMax, c.attribute));
    }
    CAudioParamUndo bounded(collector);
    bounded.readSettings(owner);
    // "2" is raised to 4, "5" is kept, and no attribute gives kDefaultCountMax.
    EXPECT_EQ(bounded.countMax(), c.kept);
  }

  CAudioParam& a = param("a", floatParamAttrs());
  // Even setCountMax(2) keeps four steps: of six steps "0" to "5", only "2" to "5" remain.
  history.setCountMax(2);
  for (int i = 0; i < 6; ++i) step(std::to_string(i).c_str(), {{&a, 2.0 + i}});
  std::int32_t position = 0;
  EXPECT_EQ(names(position),
            (std::vector<std::string>{CAudioParamUndo::kHistoryStart, "2", "3", "4", "5"}));
  // Only four undos take effect, and the extra two succeed without change. a ends at 3.0, the
  // value step "1" wrote (2 + 1).
  for (int i = 0; i < 6; ++i) ASSERT_FALSE(history.undo());
  EXPECT_EQ(a.value(0, 0), 3.0);  // the value before step "2"
}

TEST_F(CAudioParamUndoTest, StringAndWholeListChangesRestoreTheirLayout) {
  CAudioParam& name = param("name", stringParamAttrs());
  CAudioParam& list =
      param("list", with(floatParamAttrs(), {{CAudioParamDef::kAttrDefValues, "1, 2, 3"}}));
  // Opened with only a name, so the step is not mergeable.
  std::unique_ptr<CAudioParamUndoStep> opened = history.beginStep("Preset");
  {
    CAudioParamGuard guard(collector);
    guard.setUndoStep(opened.get());
    ASSERT_FALSE(name.setString(0, 0, "Warm Round Bass", nullptr, &guard));
    CAudioParamChange shorter;
    shorter.elementCount = 1;
    shorter.flags = CAudioParamChange::kWholeList;
    const double value = 9.0;
    shorter.values = &value;
    // A whole-list change to one element shrinks the three-element list. Undo must restore the
    // length as well as the values.
    ASSERT_FALSE(list.applyChange(shorter, &guard));
  }
  history.submitStep(std::move(opened));
  EXPECT_EQ(list.elementCount(0), 1);
  ASSERT_FALSE(history.undo());
  EXPECT_EQ(name.stringValue(0, 0), "Default");
  EXPECT_EQ(list.elementCount(0), 3);
  EXPECT_EQ(list.value(0, 2), 3.0);
  ASSERT_FALSE(history.redo());
  EXPECT_EQ(name.stringValue(0, 0), "Warm Round Bass");
  EXPECT_EQ(list.elementCount(0), 1);
}

TEST_F(CAudioParamUndoTest, ListenerHearsEveryHistoryChange) {
  struct CCounter : CAudioParamUndo::CListener {
    int changes = 0;
    void onUndoHistoryChange(CAudioParamUndo&) override { ++changes; }
  } counter;
  history.setListener(&counter);
  CAudioParam& a = param("a", floatParamAttrs());
  step("One", {{&a, 2.0}});
  step("Empty", {});
  ASSERT_FALSE(history.undo());
  ASSERT_FALSE(history.redo());
  history.clear();
  // Four calls: one for the "One" submit, then one each for undo, redo and clear. The empty step
  // is discarded without a call.
  EXPECT_EQ(counter.changes, 4);
  history.setListener(nullptr);
}

}  // namespace
}  // namespace qln::test

/*
 * Tests CAudioParam through ParamFixture. Each test builds a parameter from attributes and changes
 * it through setValue, setValues, applyChange, load or resetToDefaults. It then checks values,
 * element counts, saved records and the notifications a CRecorder collects from the fixture's
 * collector. The recorder listens for the fixture's whole life, so tests clear it after setup
 * changes and count only the changes under test. Later tests attach derive, selector and
 * locked-observer hooks to check the order they run in within one change and the guard state each
 * one sees. The last test checks how the collector finds or creates parameters.
 */
#include <gtest/gtest.h>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamGuard.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/LogCapture.h"
#include "support/ParamFixture.h"

namespace qln::test {
namespace {

// Remembers every notification the collector delivers, and what was
// happening around it.
class CRecorder : public CAudioParamCollector::CNotificationListener {
 public:
  // Keeps each notification in delivery order, so tests can check the count, element range, source
  // and flags of every change.
  void onParamNotification(const CAudioParamNotification& notification) override {
    heard.push_back(notification);
  }
  std::vector<CAudioParamNotification> heard;
};

class CAudioParamTest : public ParamFixture {
 protected:
  // The destructor body removes the listener before the recorder member is destroyed, so the
  // collector never keeps a pointer to a dead listener.
  CAudioParamTest() { collector->addListener(recorder); }
  ~CAudioParamTest() override { collector->removeListener(recorder); }

  // Wraps the bytes in a static reader and forwards to load. Group -1 loads every group of the
  // record. Element -1 is the default position. With includePersistent false, a persistent
  // parameter skips the load and still reports success. A null result means success.
  CErrorPtr loadRecord(CAudioParam& p, const std::vector<std::uint8_t>& bytes, std::int32_t group,
                       std::int32_t element = -1, bool includePersistent = false) {
    CMemoryReaderStatic reader(bytes.data(), bytes.size());
    return p.load(reader, group, element, includePersistent);
  }

  CRecorder recorder;
};

// The defaults "5, 6" give two elements. After group 0 is cut to [2], writing element 3 fills
// elements 1 and 2 in the same change. Element 1 takes default element 1 (6). Default element 2
// does not exist, so element 2 reads default element 0 (5). One notification covers elements 1 to
// 3.
TEST_F(CAudioParamTest, SettingPastTheEndFillsFromTheDefaultsInTheSameChange) {
  CAudioParam& p =
      param("gain", with(floatParamAttrs(), {{CAudioParamDef::kAttrDefValues, "5, 6"}}));
  // Group 0 starts as the defaults' two elements; make it one.
  CAudioParamChange one{};
  one.group = 0;
  one.elementCount = 1;
  // kWholeList replaces the group's list with elementCount values rather than overwriting a range.
  one.flags = CAudioParamChange::kWholeList;
  const double two = 2.0;
  // values points at a local double that only has to outlive the applyChange call.
  one.values = &two;
  ASSERT_FALSE(p.applyChange(one));
  // Drops the shrink's notification so only the setValue change is counted below.
  recorder.heard.clear();

  // The source pointer passed here comes back unchanged in the notification's source field.
  ASSERT_FALSE(p.setValue(0, 3, 9.0, this->shared.get()));
  ASSERT_EQ(p.elementCount(0), 4);
  EXPECT_EQ(p.value(0, 0), 2.0);
  EXPECT_EQ(p.value(0, 1), 6.0);  // default element 1
  EXPECT_EQ(p.value(0, 2), 5.0);  // no default element 2: default element 0
  EXPECT_EQ(p.value(0, 3), 9.0);
  ASSERT_EQ(recorder.heard.size(), 1u);
  EXPECT_EQ(recorder.heard[0].firstElement, 1);
  EXPECT_EQ(recorder.heard[0].elementCount, 3);
  EXPECT_EQ(recorder.heard[0].source, shared.get());
}

// With a single-group layout, group 3 is written as group 0, and a read of any group, such as 5,
// sees group 0. Group 0 holds one element, so element 1 reads default 7. Element 9 has no default
// and reads default element 0 (4).
TEST_F(CAudioParamTest, ReadsFallBackToDefaultsAndFoldSingleLayouts) {
  CAudioParam& p =
      param("mix", with(floatParamAttrs(), {{CAudioParamDef::kAttrDefValues, "4, 7"},
                                            {CAudioParamDef::kAttrIsSingleGroup, "true"}}));
  ASSERT_FALSE(p.setValue(3, 0, 1.5, nullptr));  // a single group: group 0
  EXPECT_EQ(p.groupCount(), 1);
  EXPECT_EQ(p.value(5, 0), 1.5);
  EXPECT_EQ(p.value(0, 1), 7.0);
  EXPECT_EQ(p.value(0, 9), 4.0);
  EXPECT_EQ(p.value(CAudioParamChange::kReservedGroup, 1), 7.0);
}

// Element size 2 with defaults "1 2" gives one element of two components, so the space separates
// components.
TEST_F(CAudioParamTest, RecordRoundTripsAndRefusedRecordsChangeNothing) {
  CAudioParam& p =
      param("pair", with(floatParamAttrs(), {{CAudioParamDef::kAttrElementSize, "2"},
                                             {CAudioParamDef::kAttrDefValues, "1 2"}}));
  // The temporary vector lives until the end of the full expression, so data() stays valid for the
  // call.
  ASSERT_FALSE(p.setValues(1, 0, 1, std::vector<double>{3.0, 4.0}.data(), nullptr));
  const std::vector<std::uint8_t> record = recordOf(p);
  // The record is the path string (a 32-bit length, then bytes), then a leading 1, element size 2,
  // data type 0, group count 2, and each group's element count followed by its doubles.
  EXPECT_EQ(record, RecordBytes()
                        .str("audio.pair")
                        .u32(1)
                        .u32(2)
                        .u32(0)
                        .u32(2)
                        .u32(1)
                        .f64(1.0)
                        .f64(2.0)
                        .u32(1)
                        .f64(3.0)
                        .f64(4.0)
                        .bytes);

  CAudioParam& other =
      param("other", with(floatParamAttrs(), {{CAudioParamDef::kAttrElementSize, "2"},
                                              {CAudioParamDef::kAttrDefValues, "0 0"}}));
  // Group 3 is set so that other starts with four groups (0 to 3), and the load must discard them.
  ASSERT_FALSE(other.setValues(3, 0, 1, std::vector<double>{8.0, 8.0}.data(), nullptr));
  recorder.heard.clear();
  ASSERT_FALSE(loadRecord(other, record, -1));
  // The path string costs a 4-byte length plus its characters: 4 + 10 = 14 bytes.
  const std::size_t pathBytes = 4 + std::string("audio.pair").size();
  std::vector<std::uint8_t> expected = RecordBytes().str("audio.other").bytes;
  expected.insert(expected.end(), record.begin() + static_cast<std::ptrdiff_t>(pathBytes),
                  record.end());
  // After the load, other's record is its own path followed by the source record's storage bytes,
  // byte for byte.
  EXPECT_EQ(recordOf(other), expected);
  EXPECT_EQ(other.groupCount(), 2);
  // The third argument picks the component: the second component of group 1's element 0.
  EXPECT_EQ(other.value(1, 0, 1), 4.0);
  // Every old and new group is told, as a change of its whole list.
  ASSERT_EQ(recorder.heard.size(), 4u);
  EXPECT_TRUE(recorder.heard[3].flags & CAudioParamChange::kWholeList);
  EXPECT_TRUE(recorder.heard[3].isPresetLoad);

  // single keeps the default element size of 1, so the record's esize=2 layout is refused before
  // anything is written.
  CAudioParam& single = param("single", floatParamAttrs());
  const std::vector<std::uint8_t> before = recordOf(single);
  CErrorPtr error = loadRecord(single, record, -1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=2, "
            "dtype=0; should be: esize=1, dtype=0).");
  EXPECT_EQ(recordOf(single), before);
  // Cutting three bytes ends the record inside the last double. The failed load must keep the
  // values already held.
  std::vector<std::uint8_t> truncated(record.begin(), record.end() - 3);
  EXPECT_TRUE(loadRecord(other, truncated, -1));
  EXPECT_EQ(other.value(1, 0, 1), 4.0);
}

// save with a group number writes only that group. load with a target group writes the record's
// elements into that group, at a start element when one is given.
TEST_F(CAudioParamTest, LoadingOneGroupWritesIntoThatGroupOrResetsIt) {
  CAudioParam& source =
      param("src", with(floatParamAttrs(), {{CAudioParamDef::kAttrDefValues, "1"}}));
  ASSERT_FALSE(source.setValues(0, 0, 2, std::vector<double>{5.0, 6.0}.data(), nullptr));
  CWriteSeqBuffer out;
  ASSERT_FALSE(source.save(out, 0));
  const std::vector<std::uint8_t> group0 = bytesOf(out);

  CAudioParam& p =
      param("dst", with(floatParamAttrs(), {{CAudioParamDef::kAttrDefValues, "1, 1, 1"}}));
  ASSERT_FALSE(loadRecord(p, group0, 2));
  EXPECT_EQ(p.elementCount(2), 2);
  EXPECT_EQ(p.value(2, 1), 6.0);
  // Element 0 keeps the default 1.0, and the record's first value 5 lands at element 1.
  ASSERT_FALSE(loadRecord(p, group0, 0, 1));  // the record's first element to element 1
  EXPECT_EQ(p.value(0, 0), 1.0);
  EXPECT_EQ(p.value(0, 1), 5.0);

  CWriteSeqBuffer empty;
  // Group 7 of source holds no elements, so the record stores an empty group.
  ASSERT_FALSE(source.save(empty, 7));  // a group without elements
  // Loading an empty group resets group 2 to its defaults. The defaults "1, 1, 1" define only
  // group 0, so group 2 ends with zero elements.
  ASSERT_FALSE(loadRecord(p, bytesOf(empty), 2));
  EXPECT_EQ(p.elementCount(2), 0);  // the defaults have no group 2
}

// The reserved group holds the defaults. Loading into it at the element just past them appends a
// default, and loading at element 0 replaces that default.
TEST_F(CAudioParamTest, ReservedGroupLoadsElementZeroOrAppendsAfterTheDefaults) {
  CAudioParam& source =
      param("src", with(floatParamAttrs(), {{CAudioParamDef::kAttrDefValues, "8"}}));
  CWriteSeqBuffer out;
  ASSERT_FALSE(source.save(out, 0));
  const std::vector<std::uint8_t> record = bytesOf(out);
  CAudioParam& p =
      param("list", with(floatParamAttrs(), {{CAudioParamDef::kAttrDefValues, "1, 2"}}));

  LogCapture log;
  // Element 1 is neither an existing slot to replace at 0 nor the append slot 2. The load still
  // succeeds but logs one line naming the parameter.
  ASSERT_FALSE(loadRecord(p, record, CAudioParamChange::kReservedGroup, 1));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "Unexpected LoadElement 1 (expected 2). // plugin.list");

  ASSERT_FALSE(loadRecord(p, record, CAudioParamChange::kReservedGroup, 2));
  EXPECT_EQ(p.value(CAudioParamChange::kReservedGroup, 2), 8.0);
  // Group 0 still has two elements, so its element 2 falls back to the new default element 2.
  EXPECT_EQ(p.value(0, 2), 8.0);  // group 0 has two elements; element 2 reads the new default
  ASSERT_FALSE(loadRecord(p, record, CAudioParamChange::kReservedGroup, 0));
  EXPECT_EQ(p.value(CAudioParamChange::kReservedGroup, 0), 8.0);
  EXPECT_EQ(p.value(CAudioParamChange::kReservedGroup, 1), 2.0);

  // Resetting the reserved group restores the defaults [1, 2]. Element 2 of group 0 then has no
  // default again and reads default element 0 (1.0).
  ASSERT_FALSE(p.resetToDefaults(CAudioParamChange::kReservedGroup, nullptr));
  EXPECT_EQ(p.value(0, 2), 1.0);
}

// In "1; 2, 3" the semicolon separates groups: group 0 = [1], group 1 = [2, 3].
TEST_F(CAudioParamTest, ResetToDefaultsCoversLiveAndDefaultGroups) {
  CAudioParam& p =
      param("eq", with(floatParamAttrs(), {{CAudioParamDef::kAttrDefValues, "1; 2, 3"}}));
  ASSERT_FALSE(p.setValue(3, 0, 9.0, nullptr));
  ASSERT_FALSE(p.setValue(1, 0, 9.0, nullptr));
  // Group -1 resets every group. Group 1 returns to its two defaults. Group 3, which the defaults
  // lack, ends with zero elements and its reads fall back to 1.0.
  ASSERT_FALSE(p.resetToDefaults(-1, nullptr));
  EXPECT_EQ(p.elementCount(1), 2);
  EXPECT_EQ(p.value(1, 0), 2.0);
  EXPECT_EQ(p.elementCount(3), 0);
  EXPECT_EQ(p.value(3, 0), 1.0);
}

TEST_F(CAudioParamTest, PersistentParameterLoadsOnlyWhenIncluded) {
  CAudioParam& p =
      param("persist", with(floatParamAttrs(), {{CAudioParamDef::kAttrIsPersistent, "true"}}));
  ASSERT_FALSE(p.setValue(0, 0, 4.0, nullptr));
  const std::vector<std::uint8_t> record = recordOf(p);
  ASSERT_FALSE(p.setValue(0, 0, 2.0, nullptr));
  // Without includePersistent, the persistent parameter ignores the record yet returns no error,
  // so 2.0 stays.
  ASSERT_FALSE(loadRecord(p, record, -1, -1, false));
  EXPECT_EQ(p.value(0, 0), 2.0);
  ASSERT_FALSE(loadRecord(p, record, -1, -1, true));
  EXPECT_EQ(p.value(0, 0), 4.0);
}

// String elements, including an empty one, must keep their values through a record. A group that
// is absent reads the destination's own default.
TEST_F(CAudioParamTest, StringValuesIncludingEmptyOnesSurviveARecord) {
  CAudioParam& p =
      param("name", with(stringParamAttrs(), {{CAudioParamDef::kAttrDefValues, "Dense Lows"}}));
  EXPECT_EQ(p.stringValue(0, 0), "Dense Lows");
  // Writing element 1 of group 0 appends an empty string after the default.
  ASSERT_FALSE(p.setString(0, 1, "", nullptr));
  ASSERT_FALSE(p.setString(1, 0, "Crispy Highs", nullptr));
  const std::vector<std::uint8_t> record = recordOf(p);
  CAudioParam& copy = param("copy", stringParamAttrs());
  ASSERT_FALSE(loadRecord(copy, record, -1));
  EXPECT_EQ(copy.stringValue(0, 0), "Dense Lows");
  EXPECT_EQ(copy.stringValue(0, 1), "");
  EXPECT_EQ(copy.stringValue(1, 0), "Crispy Highs");
  EXPECT_EQ(copy.stringValue(2, 0), "Default");  // a missing group reads the default

  // A numeric write to a string parameter fails with TypeMismatch and leaves the stored string in
  // place.
  CErrorPtr error = copy.setValue(0, 0, 1.0, nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CAudioParam_applyChange_TypeMismatch");
  EXPECT_EQ(copy.stringValue(0, 0), "Dense Lows");
}

// A filter that writes twice its source into a destination, reading the
// collector's counter on the way.
class CDoubler : public CAudioParam::CDeriveHook {
 public:
  // Records whether the guard holds the source while deriving, and how many changes are active at
  // that moment.
  CDoubler(CAudioParam& target, std::vector<std::string>& order)
      : destination(target), log(order) {}
  CErrorPtr deriveFromSource(CAudioParam& source, const CAudioParamChange& change,
                             CAudioParamGuard& guard) override {
    log.push_back("filter");
    holdsSource = guard.holds(source);
    activeChanges = source.collector()->activeChanges();
    // Writes twice the source value to the same group and element. It passes the source as the
    // notification source and reuses the caller's guard, so the derived write joins the running
    // change.
    QLN_TRY(destination.setValue(change.group, change.firstElement,
                                 2.0 * source.value(change.group, change.firstElement), &source,
                                 &guard));
    return nullptr;
  }
  CAudioParam& destination;
  std::vector<std::string>& log;
  bool holdsSource = false;
  std::int32_t activeChanges = 0;
};

// Acts as both the selector hook and a locked observer, logging "enum" and "process" into one
// shared order.
class COrderHook : public CAudioParam::CSelectorHook, public CAudioParam::CLockedObserver {
 public:
  explicit COrderHook(std::vector<std::string>& order) : log(order) {}
  CErrorPtr applySelection(CAudioParam& param, const CAudioParamChange&,
                           CAudioParamGuard& guard) override {
    log.push_back("enum");
    holdsSource = guard.holds(param);
    activeChanges = param.collector()->activeChanges();
    return nullptr;
  }
  void onChangeLocked(CAudioParam&, const CAudioParamChange&) override { log.push_back("process"); }
  std::vector<std::string>& log;
  // Starts true, so a false value after a change proves applySelection ran while the guard no
  // longer held the parameter.
  bool holdsSource = true;
  std::int32_t activeChanges = 0;
};

TEST_F(CAudioParamTest, HooksRunInsideTheChangeUnderOneGuard) {
  CAudioParam& source = param("src", floatParamAttrs());
  // The maximum is raised to 100, so the doubled values 6 and 8 are written as computed.
  CAudioParam& destination =
      param("dst", with(floatParamAttrs(), {{CAudioParamDef::kAttrMaxValues, "100"}}));
  std::vector<std::string> order;
  CDoubler doubler(destination, order);
  COrderHook hook(order);
  source.addDeriveHook(doubler);
  source.setSelectorHook(&hook);
  source.addLockedObserver(hook);

  ASSERT_FALSE(source.setValue(0, 0, 3.0, nullptr));
  // 3.0 doubled by the derive hook gives 6.0 on the destination within the same setValue call.
  EXPECT_EQ(destination.value(0, 0), 6.0);
  // The filter runs under the source's lock; the enumerated registry's hook
  // (which takes registry locks) only once it is released, with the same guard.
  EXPECT_EQ(order, (std::vector<std::string>{"process", "filter", "enum"}));
  EXPECT_TRUE(doubler.holdsSource);
  EXPECT_EQ(doubler.activeChanges, 1);
  EXPECT_FALSE(hook.holdsSource);
  EXPECT_EQ(hook.activeChanges, 1);
  EXPECT_EQ(collector->activeChanges(), 0);
  ASSERT_EQ(recorder.heard.size(), 2u);
  // The second notification is the destination's, carrying the source parameter as its source.
  EXPECT_EQ(recorder.heard[1].param, &destination);
  EXPECT_EQ(recorder.heard[1].source, &source);

  // In a batch, both changes wait for the end of the batch.
  recorder.heard.clear();
  {
    CAudioParamGuard guard(collector);
    // Between beginBatch and endBatch, notifications are held back and then delivered together.
    guard.beginBatch();
    ASSERT_FALSE(source.setValue(0, 0, 4.0, nullptr, &guard));
    EXPECT_TRUE(recorder.heard.empty());
    guard.endBatch();
    EXPECT_EQ(recorder.heard.size(), 2u);
  }

  // A record load holds the lock around its changes: the hook waits for it.
  CWriteSeqBuffer record;
  ASSERT_FALSE(source.save(record, -1));
  std::vector<std::uint8_t> bytes;
  record.copyTo(bytes);
  order.clear();
  // Re-arms the flag so this load must set it to false again.
  hook.holdsSource = true;
  CMemoryReaderStatic reader(bytes.data(), bytes.size());
  // A whole-record load runs the same hook sequence as a single setValue.
  ASSERT_FALSE(source.load(reader, -1, -1, false));
  EXPECT_EQ(order, (std::vector<std::string>{"process", "filter", "enum"}));
  EXPECT_FALSE(hook.holdsSource);
  // The hooks are locals that die at the end of the test while the parameters live on in the
  // fixture, so they are detached first.
  source.removeDeriveHook(doubler);
  source.setSelectorHook(nullptr);
  source.removeLockedObserver(hook);
}

TEST_F(CAudioParamTest, CollectorFindsCreatesAndRefuses) {
  CAudioParam& p = param("gain", floatParamAttrs());
  // A created parameter is reachable by its full name, and its info is its definition's info
  // object.
  EXPECT_EQ(instance->findObject("plugin.gain"), &p);
  EXPECT_EQ(&p.definition()->info(), p.info());
  CAudioParam* again = nullptr;
  ASSERT_FALSE(collector->findParam("plugin.gain", {}, again));
  EXPECT_EQ(again, &p);

  definition("deep", floatParamAttrs());
  // "plugin.mod" maps to "audio", so "plugin.mod.deep" resolves to the "audio.deep" definition.
  // The result shows that "plug" did not rewrite the longer segment "plugin".
  const CAudioParamCollector::CRemap remaps[] = {{"plug", "x"}, {"plugin.mod", "audio"}};
  CAudioParam* deep = nullptr;
  // No parameter exists yet, so findParam creates one under the requested name, bound to the
  // remapped definition.
  ASSERT_FALSE(collector->findParam("plugin.mod.deep", remaps, deep));
  EXPECT_EQ(deep->fullName(), "plugin.mod.deep");
  EXPECT_EQ(deep->definition()->fullName(), "audio.deep");

  CAudioParam* none = nullptr;
  CErrorPtr missing = collector->findParam("plugin.nothing", remaps, none);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->message(),
            "@qlnstr_CAudioParamCollector_findParam_NoDefinition No parameter definition found for "
            "'plugin.nothing'.");
  // The name resolves to an object that exists but is not a parameter, which gives a distinct
  // NotAParam error.
  CErrorPtr notParam = collector->findParam("plugin.param-collector", remaps, none);
  ASSERT_TRUE(notParam);
  EXPECT_EQ(notParam->identifier(), "@qlnstr_CAudioParamCollector_findParam_NotAParam");
}

}  // namespace
}  // namespace qln::test

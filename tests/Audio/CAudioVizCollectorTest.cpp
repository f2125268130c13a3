/*
 * Checks the visualisation collector end to end: listen and unlisten queue per-client subscription
 * deltas that count only once applied; slots are found, allocated or renamed; addRecord accepts or
 * refuses records; writeVizData serialises and drains them; an enable parameter gates collection;
 * and export slot names are assembled from parameters. The fixture builds a collector node under
 * the fixture's "plugin" object and initializes it. subscribed() applies a listen through
 * beginBlock so the slot collects, produceMeter feeds that slot, and pull returns the bytes a
 * reader would see.
 */
#include "Audio/CAudioVizCollector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioVizCreators.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ParamFixture.h"
#include "support/VizBytes.h"

namespace qln::test {
namespace {

// Passed as the slot index, this asks listen to find the slot with that name or allocate a free
// one; a real index instead names that slot.
constexpr std::uint32_t kFind = CAudioVizCollector::kFindSlotByName;
// Two distinct client ids, because pending subscription deltas are kept separately per client.
constexpr std::uint32_t kClientA = 1u << 16;
constexpr std::uint32_t kClientB = 2u << 16;

// A collector "plugin.viz-collector" over the fixture's instance; the name
// parameters sit at their product paths, the per-group ones at "plugin.<name>".
class CAudioVizCollectorTest : public ParamFixture {
 protected:
  // Registers the visualisation creators so build can make a node with the collector's tag; a
  // failure is reported, not thrown.
  CAudioVizCollectorTest() { EXPECT_FALSE(registry.registerCreators(CAudioVizCreators::table())); }

  void buildCollector(const CAttrs& attrs) {
    CDataNode node(CAudioVizCollector::kTag, "viz-collector");
    for (const auto& [attr, value] : attrs) node.attr(attr, value);
    // The reference dynamic_cast throws std::bad_cast if the built object is not a collector.
    viz = &dynamic_cast<CAudioVizCollector&>(build(*instance->findObject("plugin"), node));
  }

  CErrorPtr makeCollector(const CAttrs& attrs = {}) {
    buildCollector(attrs);
    // Returns initialize's error, null on success, which is why callers wrap it in ASSERT_FALSE.
    return viz->initialize();
  }

  // The parameters come after the collector in the tree, so that they
  // outlive it as in the product.
  CErrorPtr makeExportCollector() {
    buildCollector(exportAttrs());
    makeExportParams();
    return viz->initialize();
  }

  // Definition "audio.<path>" with the plain objects above it, and its live
  // parameter "plugin.<path>".
  CAudioParam& paramAt(const std::string& parents, const std::string& name, const CAttrs& attrs) {
    // Walks the dot-separated parents under "audio", reusing each existing child and building a
    // plain core:object where one is missing; for "modMain.io-params" that is "modMain" and then
    // "io-params" below it.
    CObject* at = shared->findObject("audio");
    std::string rest = parents;
    while (!rest.empty()) {
      const std::size_t dot = rest.find('.');
      const std::string segment = rest.substr(0, dot);
      rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
      CObject* child = at->findObject("." + segment);
      at = child ? child : &build(*at, CDataNode("core:object", segment));
    }
    CDataNode node(CAudioParamDef::kTag, name);
    for (const auto& [attr, value] : attrs) node.attr(attr, value);
    CObject& def = build(*at, node);
    // Throws instead of asserting because gtest's ASSERT macros only work in functions returning
    // void, and this one returns a reference.
    if (CErrorPtr error = def.initialize()) throw std::runtime_error(error->message());
    CAudioParam* found = nullptr;
    // Maps the live "plugin." path back onto the "audio" tree where the definition was just built.
    const CAudioParamCollector::CRemap remaps[] = {{"plugin", "audio"}};
    if (CErrorPtr error = collector->findParam("plugin." + parents + "." + name, remaps, found)) {
      throw std::runtime_error(error->message());
    }
    return *found;
  }

  // Every parameter the export slot names are made of.
  void makeExportParams() {
    // Slot and option parameters accept -20 to 20 and default to -1; each group's slot is then set
    // to -1, which exportSlotOfGroup reports as no slot.
    const CAttrs options = with(floatParamAttrs(), {{CAudioParamDef::kAttrMinValues, "-20"},
                                                    {CAudioParamDef::kAttrMaxValues, "20"},
                                                    {CAudioParamDef::kAttrDefValues, "-1"}});
    exportSlot = &param("export-slot", options);
    option1 = &param("export-opt1", options);
    option2 = &param("export-opt2", options);
    // Group names sit one level deeper than the instance and track names, under modMain.io-params.
    groupNames = &paramAt("modMain.io-params", "group-names", stringParamAttrs());
    instanceName = &paramAt("modMain", "instance-name", stringParamAttrs());
    trackName = &paramAt("modMain", "host-track-name", stringParamAttrs());
    for (std::int32_t group = 0; group < CAudioVizCollector::kGroupCount; ++group) {
      setNumber(*exportSlot, group, -1.0);
      setNumber(*option1, group, 0.0);
      setNumber(*option2, group, 0.0);
      // Default group names G0 to G7 are what the export names show in brackets unless a test
      // overrides one.
      ASSERT_FALSE(groupNames->setString(0, group, "G" + std::to_string(group), nullptr));
    }
  }

  static CAttrs exportAttrs() {
    return {{CAudioVizCollector::kAttrParamCollector, "^param-collector"},
            {CAudioVizCollector::kAttrExportSlotParam, "plugin.export-slot"},
            {CAudioVizCollector::kAttrExportOptParam1, "plugin.export-opt1"},
            {CAudioVizCollector::kAttrExportOptParam2, "plugin.export-opt2"}};
  }

  static void setNumber(CAudioParam& target, std::int32_t element, double value) {
    // The element index is the group; ASSERT works here because the helper returns void.
    ASSERT_FALSE(target.setValue(0, element, value, nullptr));
  }

  // Subscribes `slotName` for kClientA and applies it.
  std::int32_t subscribed(const std::string& slotName) {
    std::int32_t slot = -1;
    EXPECT_FALSE(viz->listen(kClientA, slotName, kFind, slot));
    // beginBlock applies the pending listen, so the returned slot already has one subscriber and
    // collects.
    viz->beginBlock();
    return slot;
  }

  bool produceMeter(std::int32_t slot, std::uint64_t sequence, double level) {
    auto meter = CAudioVizData::make<CAudioVizDataMeter>();
    meter->head.sequence = sequence;
    meter->peak = level;
    meter->rms = level;
    // Returns whether addRecord accepted the meter; the tests below show refusals for an unapplied
    // subscription, an out-of-range slot, a null record and a full queue.
    return viz->addRecord(slot, std::move(meter));
  }

  // The body, per the expected bytes below: the time as a double, then for each slot holding
  // records its count, name and records, ended by a count of zero.
  std::vector<std::uint8_t> pull(double time) {
    CWriteSeqBuffer out;
    EXPECT_FALSE(viz->writeVizData(time, out));
    std::vector<std::uint8_t> bytes;
    out.copyTo(bytes);
    return bytes;
  }

  CAudioVizCollector* viz = nullptr;
  CAudioParam* exportSlot = nullptr;
  CAudioParam* option1 = nullptr;
  CAudioParam* option2 = nullptr;
  CAudioParam* groupNames = nullptr;
  CAudioParam* instanceName = nullptr;
  CAudioParam* trackName = nullptr;
};

// ---- Subscriptions ----

TEST_F(CAudioVizCollectorTest, PendingDeltasAddUpPerClientUntilTheAudioThreadAppliesThem) {
  ASSERT_FALSE(makeCollector());
  std::int32_t slot = -1;
  std::int32_t again = -1;
  // Two listens and one unlisten by A leave A a net +1, and B's listen finds the same slot by
  // name; nothing counts until the deltas are applied.
  ASSERT_FALSE(viz->listen(kClientA, "meter", kFind, slot));
  ASSERT_FALSE(viz->listen(kClientA, "meter", kFind, again));
  viz->unlisten(kClientA, slot);
  ASSERT_FALSE(viz->listen(kClientB, "meter", kFind, again));
  EXPECT_EQ(again, slot);
  EXPECT_EQ(viz->pendingDelta(slot, kClientA), 1);
  EXPECT_EQ(viz->pendingDelta(slot, kClientB), 1);
  EXPECT_EQ(viz->subscriberCount(slot), 0);

  viz->applyPendingSubscriptions();
  EXPECT_EQ(viz->subscriberCount(slot), 2);
  EXPECT_EQ(viz->pendingDelta(slot, kClientA), 0);
  // Applied deltas are not applied twice.
  viz->applyPendingSubscriptions();
  EXPECT_EQ(viz->subscriberCount(slot), 2);

  viz->unlisten(kClientA, slot);
  viz->unlisten(kClientB, slot);
  viz->unlisten(kClientB, slot);
  // Applied, these deltas sum to 2 - 1 - 2 = -1, yet the count ends at 0 and one later listen
  // gives exactly 1.
  EXPECT_EQ(viz->pendingDelta(slot, kClientB), -2);
  viz->applyPendingSubscriptions();
  // The extra unlisten does not leave the slot owing a subscriber.
  EXPECT_EQ(viz->subscriberCount(slot), 0);
  ASSERT_FALSE(viz->listen(kClientA, "meter", kFind, again));
  viz->applyPendingSubscriptions();
  EXPECT_EQ(viz->subscriberCount(slot), 1);
}

TEST_F(CAudioVizCollectorTest, SlotsAreFoundOrAllocatedByNameAndRenamedByIndex) {
  ASSERT_FALSE(makeCollector());
  struct {
    const char* name;
    std::uint32_t index;
    std::int32_t slot;
  } const steps[] = {
      {"a", kFind, 0}, {"b", kFind, 1}, {"a", kFind, 0}, {"c", 5, 5},
      {"c", kFind, 5}, {"d", 5, 5},     {"d", kFind, 5}, {"c", kFind, 2},
  };
  // Trace: a and b take the first free slots 0 and 1, and a is found again; c at index 5 names
  // slot 5 and is found there; d at index 5 renames that slot, so c afterwards is new and gets the
  // lowest free slot, 2.
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.name) + " " + std::to_string(step.index));
    std::int32_t slot = -1;
    ASSERT_FALSE(viz->listen(kClientA, step.name, step.index, slot));
    EXPECT_EQ(slot, step.slot);
  }
}

TEST_F(CAudioVizCollectorTest, ListenFailsOnABadIndexAnEmptyNameAndAFullTable) {
  ASSERT_FALSE(makeCollector());
  std::int32_t slot = -7;
  CErrorPtr error = viz->listen(kClientA, "x", CAudioVizCollector::kSlotCount, slot);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioVizCollector_listen_InvalidSlot Invalid visualisation slot index 64.");
  error = viz->listen(kClientA, "", kFind, slot);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioVizCollector_listen_EmptyName Visualisation slot name is empty.");
  // Each new name takes the next free slot, so after the loop every slot is used and slot holds
  // the last one.
  for (std::int32_t index = 0; index < CAudioVizCollector::kSlotCount; ++index) {
    ASSERT_FALSE(viz->listen(kClientA, "s" + std::to_string(index), kFind, slot));
  }
  error = viz->listen(kClientA, "one too many", kFind, slot);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioVizCollector_listen_NoFreeSlot No free "
            "visualisation slot for 'one too many'.");
  // A failed listen leaves `slot` as it was.
  EXPECT_EQ(slot, CAudioVizCollector::kSlotCount - 1);
}

// ---- Producing and pulling ----

TEST_F(CAudioVizCollectorTest, PullWritesEachSlotsRecordsInProductionOrderAndEmptiesThem) {
  ASSERT_FALSE(makeCollector());
  const std::int32_t meters = subscribed("meters");
  const std::int32_t scope = subscribed("scope");
  // The scope record is produced first, yet meters, the lower slot, is written first: output
  // follows slot order, and within a slot production order.
  ASSERT_TRUE(produceMeter(scope, 1, 0.5));
  ASSERT_TRUE(produceMeter(meters, 2, 0.25));
  ASSERT_TRUE(produceMeter(meters, 3, 0.125));

  const VizBytes expected = VizBytes()
                                .f64(12.5)
                                .i32(2)
                                .str("meters")
                                .meter(2, 0.25)
                                .meter(3, 0.125)
                                .i32(1)
                                .str("scope")
                                .meter(1, 0.5)
                                .i32(0);
  EXPECT_EQ(pull(12.5), expected.bytes);
  EXPECT_EQ(viz->lastPullTime(), 12.5);
  // The first pull drained both slots, so this one carries only its time and the terminating zero;
  // slots without records are left out.
  EXPECT_EQ(pull(13.0), VizBytes().f64(13.0).i32(0).bytes);
  EXPECT_EQ(viz->lastPullTime(), 13.0);
}

TEST_F(CAudioVizCollectorTest, RecordsNobodyCollectsAreRefused) {
  ASSERT_FALSE(makeCollector());
  const std::int32_t meters = subscribed("meters");
  std::int32_t unheard = -1;
  // Listened but never applied by a beginBlock, so this slot does not collect.
  ASSERT_FALSE(viz->listen(kClientA, "unheard", kFind, unheard));
  EXPECT_FALSE(produceMeter(unheard, 1, 0.5));
  EXPECT_FALSE(produceMeter(-1, 1, 0.5));
  EXPECT_FALSE(produceMeter(CAudioVizCollector::kSlotCount, 1, 0.5));
  EXPECT_FALSE(viz->addRecord(meters, nullptr));
  // Fills the queue to its kMaxQueuedRecords limit; the next record is refused and never reaches
  // the pull.
  for (std::int32_t index = 0; index < CAudioVizCollector::kMaxQueuedRecords; ++index) {
    ASSERT_TRUE(produceMeter(meters, 1, 0.5));
  }
  EXPECT_FALSE(produceMeter(meters, 1, 0.5));

  const std::vector<std::uint8_t> bytes = pull(1.0);
  CMemoryReaderStatic in(bytes.data(), bytes.size());
  double time = 0.0;
  std::int32_t count = 0;
  ASSERT_FALSE(in.readDouble(time));
  ASSERT_FALSE(in.readI32(count));
  EXPECT_EQ(count, CAudioVizCollector::kMaxQueuedRecords);
  // The queue has room again once pulled.
  EXPECT_TRUE(produceMeter(meters, 1, 0.5));
}

TEST_F(CAudioVizCollectorTest, TheEnableParameterGatesCollectionUnlessAlwaysActive) {
  struct {
    const char* name;
    double enable;
    const char* alwaysActive;
    bool collecting;
  } const cases[] = {
      {"enabled", 1.0, "false", true},
      {"disabled", 0.0, "false", false},
      {"disabled but always active", 0.0, "true", true},
  };
  CAudioParam& enable = param("enable-viz", floatParamAttrs());
  // The always-active switch is an attribute of a "project" object under the shared tree.
  CObject& project = build(*shared, CDataNode("core:object", "project"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(project.setAttr("is-viz-always-active", c.alwaysActive));
    ASSERT_FALSE(enable.setValue(0, 0, c.enable, nullptr));
    ASSERT_FALSE(makeCollector({{CAudioVizCollector::kAttrParamCollector, "^param-collector"},
                                {CAudioVizCollector::kAttrEnableVizParam, "plugin.enable-viz"}}));
    const std::int32_t slot = subscribed("meters");
    EXPECT_EQ(viz->isCollecting(slot), c.collecting);
    EXPECT_EQ(produceMeter(slot, 1, 0.5), c.collecting);
    // Releases this case's collector so the next case builds its own from the same node.
    ASSERT_FALSE(instance->findObject("plugin")->releaseChild(*viz));
  }
}

// ---- Export slot names ----

TEST_F(CAudioVizCollectorTest, ExportSlotNamesCarryTheNamesAndRoundedOptions) {
  ASSERT_FALSE(makeExportCollector());
  // Group 1 feeds export slot 2, which names itself with its one-based number "3:".
  setNumber(*exportSlot, 1, 2.0);
  ASSERT_FALSE(groupNames->setString(0, 1, "Drums", nullptr));
  struct {
    const char* instance;
    const char* track;
    double option1;
    double option2;
    const char* name;
  } const cases[] = {
      {"Bass`Amp`", "Track", -1.4, 2.5, "3: Bass'Amp' (Drums)`opt1=-1`opt2=3"},
      {"", "Tr`ck", -2.5, 0.49, "3: Tr'ck (Drums)`opt1=-3`opt2=0"},
      {"Mine", "Track", -0.5, 7.5, "3: Mine (Drums)`opt1=-1`opt2=8"},
  };
  // Each case shows the name format: one-based slot, the instance name or the track name when that
  // is empty, the group name in brackets, then both options rounded half away from zero, so -2.5
  // gives -3 and 0.49 gives 0; backticks inside names become apostrophes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(instanceName->setString(0, 0, c.instance, nullptr));
    ASSERT_FALSE(trackName->setString(0, 0, c.track, nullptr));
    setNumber(*option1, 1, c.option1);
    setNumber(*option2, 1, c.option2);
    std::vector<std::string> expected(CAudioVizCollector::kExportSlotCount);
    expected[2] = c.name;
    EXPECT_EQ(viz->exportSlotNames(), expected);
  }
}

TEST_F(CAudioVizCollectorTest, GroupsFeedTheExportSlotTheirParameterRoundsTo) {
  ASSERT_FALSE(makeExportCollector());
  ASSERT_FALSE(instanceName->setString(0, 0, "I", nullptr));
  const double slotValues[CAudioVizCollector::kGroupCount] = {0.0,  1.5, -1.0, 8.0,
                                                              -0.4, 6.6, 7.49, -3.0};
  // Slot values round half away from zero, 1.5 to 2 and -0.4 to 0, and anything outside 0 to 7,
  // such as -1, 8 or -3, means no slot.
  const std::int32_t groupSlots[CAudioVizCollector::kGroupCount] = {0, 2, -1, -1, 0, 7, 7, -1};
  for (std::int32_t group = 0; group < CAudioVizCollector::kGroupCount; ++group) {
    setNumber(*exportSlot, group, slotValues[group]);
  }
  for (std::int32_t group = 0; group < CAudioVizCollector::kGroupCount; ++group) {
    EXPECT_EQ(viz->exportSlotOfGroup(group), groupSlots[group]) << "group " << group;
  }
  // A later group feeding the same slot names it.
  const std::vector<std::string> expected = {
      "1: I (G4)`opt1=0`opt2=0", "", "3: I (G1)`opt1=0`opt2=0", "", "", "", "",
      "8: I (G6)`opt1=0`opt2=0"};
  // Slot 0 is fed by groups 0 and 4 and slot 7 by groups 5 and 6, so G4 and G6 give the names.
  EXPECT_EQ(viz->exportSlotNames(), expected);
}

TEST_F(CAudioVizCollectorTest, MissingOptionalParametersDoNotFailInit) {
  // Only the parameter collector is named; without enable or export parameters nothing is exported
  // and the slot still collects.
  ASSERT_FALSE(makeCollector({{CAudioVizCollector::kAttrParamCollector, "^param-collector"}}));
  EXPECT_EQ(viz->exportSlotNames(), std::vector<std::string>(CAudioVizCollector::kExportSlotCount));
  EXPECT_EQ(viz->exportSlotOfGroup(0), -1);
  EXPECT_TRUE(viz->isCollecting(subscribed("meters")));
}

TEST_F(CAudioVizCollectorTest, AnExportParameterTheDataNameMustExist) {
  // Naming export parameters that do not exist makes initialize fail, reporting the export-slot
  // lookup.
  CErrorPtr error = makeCollector(exportAttrs());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioParamCollector_findParam_NoDefinition No parameter "
            "definition found for 'plugin.export-slot'.");
}

}  // namespace
}  // namespace qln::test

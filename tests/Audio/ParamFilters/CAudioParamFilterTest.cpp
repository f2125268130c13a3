/*
 * Tests the parameter filters that compute destination parameters from source parameters:
 * oversampling bypass, invert (mirror or reciprocal), mult (product or quotient), bypass while no
 * group is soloed, and group solo mute. Each filter comes from a definition built and initialised
 * under "audio", then created for process "plugin" with that name remapped to "audio". It writes
 * its destinations when created and again on each source change. Further tests check undo steps,
 * batched notifications, a destroyed filter, and the limits on source and destination counts.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Audio/CAudioParamGuard.h"
#include "Audio/CAudioParamLinkCreators.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Audio/ParamFilters/CAudioParamFilterBypassGroupSolo.h"
#include "Audio/ParamFilters/CAudioParamFilterBypassOS.h"
#include "Audio/ParamFilters/CAudioParamFilterGroupSoloMute.h"
#include "Audio/ParamFilters/CAudioParamFilterInvert.h"
#include "Audio/ParamFilters/CAudioParamFilterMult.h"
#include "support/ParamFixture.h"

namespace qln::test {
namespace {

// Filter definitions live under "audio" beside the parameter definitions;
// the filters are made for the instance's process "plugin".
class CAudioParamFilterTest : public ParamFixture {
 protected:
  // Adds the link creators to ParamFixture's registry so the filter definition tags can be built.
  CAudioParamFilterTest() {
    EXPECT_FALSE(registry.registerCreators(CAudioParamLinkCreators::table()));
  }

  // Definition "audio.<name>" of `tag`; its initialisation error, if any.
  CErrorPtr defineFilter(const char* tag, const std::string& name, const CAttrs& attrs,
                         CAudioParamFilterDef*& def) {
    // Each attribute is copied onto the node. The reference dynamic_cast throws if the tag builds
    // something that is not a filter definition.
    CDataNode node(tag, name);
    for (const auto& [attr, value] : attrs) node.attr(attr, value);
    def = &dynamic_cast<CAudioParamFilterDef&>(build(*shared->findObject("audio"), node));
    // Initialisation is where the parameter lists are checked, as the count test below relies on.
    return def->initialize();
  }

  CErrorPtr makeFilter(const char* tag, const CAttrs& attrs,
                       std::unique_ptr<CAudioParamFilter>& filter) {
    CAudioParamFilterDef* def = nullptr;
    // Names run filter1, filter2 and so on, so several filters in one test never share a
    // definition name.
    QLN_TRY(defineFilter(tag, "filter" + std::to_string(++filters), attrs, def));
    // Parameters named for process "plugin" are looked up under "audio", where the fixture defines
    // them.
    const CAudioParamCollector::CRemap remaps[] = {{"plugin", "audio"}};
    QLN_TRY(def->createFilter(*collector, "plugin", filter, remaps));
    return nullptr;
  }

  // Throws so that a test stops at a filter that fails to build.
  std::unique_ptr<CAudioParamFilter> filter(const char* tag, const CAttrs& attrs) {
    std::unique_ptr<CAudioParamFilter> made;
    if (CErrorPtr error = makeFilter(tag, attrs, made)) throw std::runtime_error(error->message());
    return made;
  }

  // Float parameter attributes whose default values are the comma-separated elements given; "2, 3"
  // sets element 0 to 2 and element 1 to 3.
  static CAttrs defaults(const char* values) {
    return with(floatParamAttrs(), {{CAudioParamDef::kAttrDefValues, values}});
  }

  int filters = 0;
};

TEST_F(CAudioParamFilterTest, BypassOSFollowsTheChoiceOrTheHostMode) {
  CAudioParam& oversampling = param("oversampling", defaults("0"));
  CAudioParam& hostMode = param("host-oversampling-mode",
                                with(defaults("0"), {{CAudioParamDef::kAttrMinValues, "-4"}}));
  CAudioParam& bypass = param("oversampling-bypass", defaults("0"));
  auto made =
      filter(CAudioParamFilterBypassOSDef::kTag,
             {{"src", "oversampling, host-oversampling-mode"}, {"dst", "oversampling-bypass"}});
  EXPECT_EQ(bypass.value(0, 0), 1.0);  // computed at creation: Auto with host mode 0

  struct {
    double choice;
    double hostMode;
    double bypassed;
  } const kCases[] = {
      {2.0, 0.0, 0.0},   // 2X
      {0.0, 0.0, 1.0},   // Auto, the host chose nothing
      {1.0, 0.0, 1.0},   // 1X
      {0.0, 2.0, 0.0},   // Auto, the host chose 2X
      {0.0, -2.0, 0.0},  // Auto, 2X forced: only its size counts
      {2.0, -1.0, 0.0},  // a negative host mode overrides the choice
      {0.0, 0.5, 0.0},   // halves round away from zero: host mode 1
      {1.4, -0.4, 1.0},  // 1X, host mode 0
  };
  // Both sources are set on group 0, element 0; only the destination after the second set is
  // checked.
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.choice << " " << c.hostMode);
    ASSERT_FALSE(oversampling.setValue(0, 0, c.choice, nullptr));
    ASSERT_FALSE(hostMode.setValue(0, 0, c.hostMode, nullptr));
    EXPECT_EQ(bypass.value(0, 0), c.bypassed);
  }

  // Changes of other groups do not reach the destination, whose group they
  // would otherwise create.
  ASSERT_FALSE(hostMode.setValue(1, 0, 2.0, nullptr));
  // Still one group: the group 1 change never wrote the destination.
  EXPECT_EQ(bypass.groupCount(), 1);
}

TEST_F(CAudioParamFilterTest, InvertMirrorsInTheRangeOrDivides) {
  CAudioParam& gain =
      param("em-gain", with(defaults("6"), {{CAudioParamDef::kAttrMinValues, "-24"},
                                            {CAudioParamDef::kAttrMaxValues, "24"}}));
  CAudioParam& inverted =
      param("em-gain-inv", with(defaults("0"), {{CAudioParamDef::kAttrMinValues, "-24"},
                                                {CAudioParamDef::kAttrMaxValues, "24"}}));
  auto mirror =
      filter(CAudioParamFilterInvertDef::kTag, {{"src", "em-gain"}, {"dst", "em-gain-inv"}});
  // In the range -24..24, the default 6 maps to -6.
  EXPECT_DOUBLE_EQ(inverted.value(0, 0), -6.0);
  // The result lands in the same group and element as the source (group 1, element 2), while group
  // 0 keeps its -6.
  ASSERT_FALSE(gain.setValue(1, 2, 18.0, nullptr));
  EXPECT_DOUBLE_EQ(inverted.value(1, 2), -18.0);
  EXPECT_DOUBLE_EQ(inverted.value(0, 0), -6.0);

  CAudioParam& time = param("time", defaults("4"));
  CAudioParam& rate = param("rate", defaults("0"));
  auto divide = filter(CAudioParamFilterInvertDef::kTag,
                       {{"src", "time"}, {"dst", "rate"}, {"is-division", "true"}});
  // Division at creation: 1 / 4 = 0.25.
  EXPECT_EQ(rate.value(0, 0), 0.25);
  ASSERT_FALSE(time.setValue(0, 0, 0.5, nullptr));
  EXPECT_EQ(rate.value(0, 0), 2.0);
  // 1 / 0 would put infinity into the signal path: the destination keeps its value.
  ASSERT_FALSE(time.setValue(0, 0, 0.0, nullptr));
  EXPECT_EQ(rate.value(0, 0), 2.0);
}

TEST_F(CAudioParamFilterTest, MultTakesDefaultsForMissingElementsAndWidensWholeLists) {
  CAudioParam& em = param("em-gain", defaults("2, 3"));
  CAudioParam& eq = param("eq-gain", defaults("5"));
  CAudioParam& product = param("eq-gain-in", defaults("0"));
  auto made =
      filter(CAudioParamFilterMultDef::kTag, {{"src", "em-gain,eq-gain"}, {"dst", "eq-gain-in"}});
  // Element 0 is 2 * 5; element 1 is 3 * 5.
  EXPECT_EQ(product.value(0, 0), 10.0);
  EXPECT_EQ(product.value(0, 1), 15.0);  // eq-gain has no element 1: its default element 0

  // Element 4 of em-gain becomes 10; eq-gain has no element 4, so its default 5 is used: 10 * 5 =
  // 50.
  ASSERT_FALSE(em.setValue(0, 4, 10.0, nullptr));
  EXPECT_EQ(product.value(0, 4), 50.0);

  ASSERT_FALSE(eq.setValues(0, 0, 5, std::vector<double>(5, 7.0).data(), nullptr));
  // em-gain has no element 3, so its default 2 is used, times eq-gain's new 7.
  EXPECT_EQ(product.value(0, 3), 14.0);
  // A whole list of one element drops eq-gain's elements 1..4: every
  // element em-gain holds is computed again with eq-gain's default.
  CAudioParamChange shrink;
  shrink.elementCount = 1;
  shrink.flags = CAudioParamChange::kWholeList;
  const double one = 1.0;
  shrink.values = &one;
  ASSERT_FALSE(eq.applyChange(shrink));
  // Element 0 is 2 * 1. Elements 3 and 4 fall back to eq-gain's default 5: 2 * 5 = 10 and 10 * 5 =
  // 50.
  EXPECT_EQ(product.value(0, 0), 2.0);
  EXPECT_EQ(product.value(0, 3), 10.0);
  EXPECT_EQ(product.value(0, 4), 50.0);

  CAudioParam& ratio = param("ratio", defaults("0"));
  auto divide = filter(CAudioParamFilterMultDef::kTag,
                       {{"src", "em-gain,eq-gain"}, {"dst", "ratio"}, {"is-division", "true"}});
  // Division at creation: element 4 is 10 / 5.
  EXPECT_EQ(ratio.value(0, 4), 2.0);
}

TEST_F(CAudioParamFilterTest, GroupSoloBypassesWhileNoGroupIsSoloed) {
  CAudioParam& solo = param("solo", defaults("0"));
  CAudioParam& bypass = param("bypass", defaults("0"));
  auto made =
      filter(CAudioParamFilterBypassGroupSoloDef::kTag, {{"src", "solo"}, {"dst", "bypass"}});
  // At creation no group is soloed, so the destination is bypassed.
  EXPECT_EQ(bypass.value(0, 0), 1.0);
  // Element 0 of any group is the solo switch, and 0.5 is on.
  ASSERT_FALSE(solo.setValue(2, 0, 0.5, nullptr));
  EXPECT_EQ(bypass.value(0, 0), 0.0);
  ASSERT_FALSE(solo.setValue(2, 1, 0.0, nullptr));  // element 1 is not the switch
  EXPECT_EQ(bypass.value(0, 0), 0.0);
  // 0.49 is off, so the bypass comes back.
  ASSERT_FALSE(solo.setValue(2, 0, 0.49, nullptr));
  EXPECT_EQ(bypass.value(0, 0), 1.0);
}

// Every group's mute follows any group's solo; a group the solo list does
// not reach keeps the mute's default.
TEST_F(CAudioParamFilterTest, GroupSoloMutesTheGroupsNotSoloed) {
  CAudioParam& solo = param("solo", defaults("0"));
  CAudioParam& mute = param("mute", defaults("1"));
  auto made = filter(CAudioParamFilterGroupSoloMuteDef::kTag, {{"src", "solo"}, {"dst", "mute"}});
  struct {
    std::int32_t group;
    double value;
    double mutes[4];
  } const kSteps[] = {
      {2, 0.0, {0, 0, 0, 1}},   // groups 0 to 2 exist, none soloed
      {1, 0.5, {1, 0, 1, 1}},   // group 1 soloed: the others, group 3 included, muted
      {0, 1.0, {0, 0, 1, 1}},   // two soloed
      {1, 0.49, {0, 1, 1, 1}},  // below the switch point
      {0, 0.0, {0, 0, 0, 1}},   // none soloed: nothing of theirs muted
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.group);
    // Each step sets one group's switch; then the mutes of all four groups are read.
    ASSERT_FALSE(solo.setValue(step.group, 0, step.value, nullptr));
    for (std::int32_t group = 0; group < 4; ++group) {
      EXPECT_EQ(mute.value(group, 0), step.mutes[group]) << group;
    }
  }
}

TEST_F(CAudioParamFilterTest, FilterWritesJoinTheSourcesUndoStep) {
  CAudioParam& gain = param("gain", defaults("2"));
  CAudioParam& inverse = param("inverse", defaults("0"));
  auto made = filter(CAudioParamFilterInvertDef::kTag,
                     {{"src", "gain"}, {"dst", "inverse"}, {"is-division", "true"}});
  // One undo step is opened; the guard carries it into the set below.
  CAudioParamUndo history(collector);
  std::unique_ptr<CAudioParamUndoStep> step = history.beginStep("Gain");
  {
    CAudioParamGuard guard(collector);
    // The filter's write to `inverse` joins this step, so one undo restores both: gain 4 to 2 and
    // inverse 0.25 to 0.5.
    guard.setUndoStep(step.get());
    ASSERT_FALSE(gain.setValue(0, 0, 4.0, nullptr, &guard));
  }
  history.submitStep(std::move(step));
  ASSERT_EQ(history.stepCount(), 1);
  EXPECT_EQ(inverse.value(0, 0), 0.25);

  ASSERT_FALSE(history.undo());
  EXPECT_EQ(gain.value(0, 0), 2.0);
  EXPECT_EQ(inverse.value(0, 0), 0.5);
  ASSERT_FALSE(history.redo());
  EXPECT_EQ(inverse.value(0, 0), 0.25);
}

TEST_F(CAudioParamFilterTest, BatchedChangesCarryTheDestinationToo) {
  CAudioParam& gain = param("gain", defaults("2"));
  CAudioParam& inverse = param("inverse", defaults("0"));
  auto made = filter(CAudioParamFilterInvertDef::kTag,
                     {{"src", "gain"}, {"dst", "inverse"}, {"is-division", "true"}});
  // Records each notified parameter in the order of delivery.
  struct CCount : CAudioParamCollector::CNotificationListener {
    std::vector<CAudioParam*> heard;
    void onParamNotification(const CAudioParamNotification& n) override {
      heard.push_back(n.param);
    }
  } count;
  collector->addListener(count);
  {
    CAudioParamGuard guard(collector);
    // Inside the batch, notifications wait; endBatch delivers the source first, then the
    // destination the filter wrote.
    guard.beginBatch();
    ASSERT_FALSE(gain.setValue(0, 0, 4.0, nullptr, &guard));
    EXPECT_TRUE(count.heard.empty());
    guard.endBatch();
  }
  collector->removeListener(count);
  EXPECT_EQ(count.heard, (std::vector<CAudioParam*>{&gain, &inverse}));
}

TEST_F(CAudioParamFilterTest, DestroyedFilterNoLongerRuns) {
  CAudioParam& gain = param("gain", defaults("2"));
  CAudioParam& inverse = param("inverse", defaults("0"));
  auto made = filter(CAudioParamFilterInvertDef::kTag,
                     {{"src", "gain"}, {"dst", "inverse"}, {"is-division", "true"}});
  // Destroying the filter detaches it; `inverse` keeps 0.5, the 1 / 2 written at creation.
  made.reset();
  ASSERT_FALSE(gain.setValue(0, 0, 4.0, nullptr));
  EXPECT_EQ(inverse.value(0, 0), 0.5);
}

TEST_F(CAudioParamFilterTest, DefinitionsAndFiltersRefuseWrongParameterLists) {
  // Three float parameters for the lists to name; repeats are allowed.
  for (const char* name : {"a", "b", "c"}) param(name, floatParamAttrs());
  struct {
    const char* tag;
    CAttrs attrs;
    const char* message;
  } const kCases[] = {
      {CAudioParamFilterInvertDef::kTag, {{"dst", "b"}}, CAudioParamFilterDef::kMsgNoSrcParams},
      {CAudioParamFilterInvertDef::kTag,
       {{"src", " , "}, {"dst", "b"}},
       CAudioParamFilterDef::kMsgNoSrcParams},
      {CAudioParamFilterMultDef::kTag, {{"src", "a,b"}}, CAudioParamFilterDef::kMsgNoDstParams},
      {CAudioParamFilterMultDef::kTag,
       {{"src", "a"}, {"dst", "c"}},
       "@qlnstr_CAudioParamFilter_init_NotEnoughSrcParams Not enough source parameters 1 defined "
       "in the param filter (required 2)."},
      {CAudioParamFilterBypassOSDef::kTag,
       {{"src", "a,a,a,a,a,a,a,a,a,a"}, {"dst", "c"}},
       "@qlnstr_CAudioParamFilter_init_TooManySrcParams Too many source parameters 10 defined in "
       "the param filter."},
      {CAudioParamFilterInvertDef::kTag,
       {{"src", "a"}, {"dst", "c,c,c,c,c,c,c,c,c,c"}},
       "@qlnstr_CAudioParamFilter_init_TooManyDstParams Too many destination parameters 10 "
       "defined in the param filter."},
  };
  // Each case must fail with its exact message and leave no filter behind.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    std::unique_ptr<CAudioParamFilter> made;
    CErrorPtr error = makeFilter(c.tag, c.attrs, made);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.message);
    EXPECT_FALSE(made);
  }
  // Nine of each are accepted.
  std::unique_ptr<CAudioParamFilter> nine;
  // Nine sources and nine destinations are within the limit; ten of either is refused in the cases
  // above.
  EXPECT_FALSE(makeFilter(CAudioParamFilterBypassOSDef::kTag,
                          {{"src", "a,b,a,b,a,b,a,b,a"}, {"dst", "c,c,c,c,c,c,c,c,c"}}, nine));
}

TEST(CAudioParamFilterCounts, NotEnoughDestinationsIsReported) {
  // checkCounts is called directly on a filter with 2 sources and 0 destinations, with no
  // definition involved.
  CAudioParamFilterBypassOS bypass;
  CErrorPtr error = bypass.checkCounts(2, 0);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CAudioParamFilter_init_NotEnoughDstParams Not enough destination parameters "
            "0 defined in the param filter (required 1).");
}

}  // namespace
}  // namespace qln::test

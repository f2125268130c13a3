/*
 * Checks CAudioProcessPlan against table-driven cases. For each case, wire turns it into a
 * CAudioProcessWiring, and the plan reserves its arrays from that wiring. Then build switches on
 * the case's states and calls route and then measure, with CFixedNodes answering for the children.
 * The test compares the plan's sequence, its completeness, the sources linked into output port 0,
 * the total latency, the output's rate shift and which children run. Because CFixedNodes takes
 * rate, read ports and latency straight from each CGivenChild, every expected number can be worked
 * out by hand. A last test reuses one plan across two builds with different states.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Audio/CAudioProcessPlan.h"
#include "Audio/CAudioProcessWiring.h"

namespace qln::test {
namespace {

// kIn and kOut are the same enclosing id. A link's side decides which one it means: the
// composite's input when it is the source, its output when it is the target.
constexpr std::int32_t kIn = CAudioProcessWiring::kEnclosing;
constexpr std::int32_t kOut = CAudioProcessWiring::kEnclosing;

struct CGivenChild {
  // These are the samples this child adds after its rate change, and the plan sums them along each
  // path.
  std::int32_t latency = 0;
  // 2^shift output samples per input sample.
  std::int32_t shift = 0;
  // This is passed to addChild. False keeps the child out of the automatic chain, so only explicit
  // links reach it, as OutOfOrderChildIsFedOnlyByItsLinks expects.
  bool chained = true;
  // A negative value means no bypass state. Any other value is the state index given to
  // setBypassState; while that state is active, the child leaves the chain.
  std::int32_t bypassState = -1;
  // Input ports the child ignores (as a bypass switch ignores the one not chosen).
  std::vector<std::int32_t> unread{};
};

struct CGivenLink {
  // The defaults make a link from the input to output port 0.
  std::int32_t source = kIn;
  std::int32_t target = kOut;
  std::int32_t targetPort = 0;
  // These are the states that disable this link while active, as the ActiveStateDisablesItsLinks
  // case expects.
  std::vector<std::int32_t> states{};
};

// Children that add a fixed latency after their rate change: an input
// `arrival` samples late leaves arrival x 2^shift samples late (rounded up
// when the rate falls), plus the child's own latency.
class CFixedNodes : public CAudioProcessPlan::CNodes {
 public:
  // Only a reference is kept, so the vector must outlive the nodes; build keeps both within one
  // call.
  explicit CFixedNodes(const std::vector<CGivenChild>& givenChildren) : children(givenChildren) {}
  std::int32_t rateShift(std::int32_t child) noexcept override { return childAt(child).shift; }
  // A port counts as read unless it is listed in unread.
  bool readsInput(std::int32_t child, std::int32_t port) noexcept override {
    for (const std::int32_t unread : childAt(child).unread) {
      if (unread == port) return false;
    }
    return true;
  }
  // A rising rate multiplies the arrival by 2^shift. A falling rate divides it, rounding up to
  // whole samples, and then the child's own latency is added.
  std::int32_t latencyAfter(std::int32_t child, std::int32_t arrival) noexcept override {
    const std::int32_t shift = childAt(child).shift;
    // Example with shift -1 and arrival 5: (5 + 2 - 1) >> 1 = 3, and adding latency 2 gives 5.
    // With shift 1 and arrival 3: 3 << 1 = 6, plus the latency.
    const std::int32_t scaled =
        shift >= 0 ? arrival << shift : (arrival + (1 << -shift) - 1) >> -shift;
    return scaled + childAt(child).latency;
  }

 private:
  // There is no bounds check, so child must be a valid index into the given children.
  const CGivenChild& childAt(std::int32_t child) const {
    return children[static_cast<std::size_t>(child)];
  }
  const std::vector<CGivenChild>& children;
};

// One parameterised case: the inputs for the wiring first, then the values the plan must produce.
struct CPlanCase {
  std::string name{};
  // This is passed to finish. True chains the chained children in declaration order between input
  // and output, alongside any explicit links.
  bool autoLinks = false;
  std::vector<CGivenChild> children{};
  std::vector<CGivenLink> links{};
  std::int32_t stateCount = 0;
  // These states are switched on with setState before routing; every other state stays off.
  std::vector<std::int32_t> activeStates{};
  // Expected:
  std::vector<std::int32_t> sequence{};
  // False when some children could not be placed, as happens with a cycle.
  bool complete = true;
  // The sources of the links into output port 0, in the order linksInto returns them.
  std::vector<std::int32_t> outputSources{};
  std::int32_t latency = 0;
  // Compared with the output target's inShift, the rate exponent at which its input arrives.
  std::int32_t outputShift = 0;
  // The indices of the children for which isRunning holds, in ascending order.
  std::vector<std::int32_t> running{};
};

class CAudioProcessPlanTest : public testing::TestWithParam<CPlanCase> {
 protected:
  // Children are added first so that bypass states and links can refer to their indices. Then come
  // the links with their disabling states, then the state count, and finish last.
  static void wire(CAudioProcessWiring& wiring, const CPlanCase& given) {
    for (const CGivenChild& child : given.children) wiring.addChild(child.chained, false);
    for (std::size_t index = 0; index < given.children.size(); ++index) {
      const std::int32_t state = given.children[index].bypassState;
      if (state >= 0) wiring.setBypassState(static_cast<std::int32_t>(index), state);
    }
    for (const CGivenLink& item : given.links) {
      CAudioProcessWiring::CLink link;
      link.source = item.source;
      link.target = item.target;
      link.targetPort = item.targetPort;
      wiring.addLink(link, item.states);
    }
    wiring.setStateCount(given.stateCount);
    wiring.finish(given.autoLinks);
  }
  // States are set before route and measure, and both calls share one nodes object that lives only
  // for this call.
  static void build(CAudioProcessPlan& plan, const CPlanCase& given) {
    for (const std::int32_t state : given.activeStates) plan.setState(state, true);
    CFixedNodes nodes(given.children);
    plan.route(nodes);
    plan.measure(nodes);
  }
  // Collects the source of each link into one target port, keeping linksInto's order.
  static std::vector<std::int32_t> sourcesOf(const CAudioProcessPlan& plan, std::int32_t target,
                                             std::int32_t port) {
    std::vector<std::int32_t> sources;
    for (const auto& link : plan.linksInto(target, port)) sources.push_back(link.source);
    return sources;
  }
};

TEST_P(CAudioProcessPlanTest, SequenceLinksLatencyAndShiftFollowTheLinksAndStates) {
  const CPlanCase& given = GetParam();
  CAudioProcessWiring wiring;
  wire(wiring, given);
  CAudioProcessPlan plan;
  // reserve sizes the plan from the finished wiring before any build.
  plan.reserve(wiring);
  build(plan, given);

  const auto sequence = plan.sequence();
  EXPECT_EQ(std::vector<std::int32_t>(sequence.begin(), sequence.end()), given.sequence);
  EXPECT_EQ(plan.isComplete(), given.complete);
  EXPECT_EQ(sourcesOf(plan, kOut, 0), given.outputSources);
  EXPECT_EQ(plan.latency(), given.latency);
  EXPECT_EQ(plan.target(kOut).inShift, given.outputShift);
  std::vector<std::int32_t> running{};
  // childCount comes from the wiring, so every given child is checked.
  for (std::int32_t child = 0; child < wiring.childCount(); ++child) {
    if (plan.isRunning(child)) running.push_back(child);
  }
  EXPECT_EQ(running, given.running);
}

std::vector<CPlanCase> planCases() {
  std::vector<CPlanCase> cases;
  // The chain runs input, 0, 1, 2, output, and the latencies add up to 3 + 5 + 7 = 15.
  cases.push_back({.name = "AutoChainRunsInDeclarationOrder",
                   .autoLinks = true,
                   .children = {{.latency = 3}, {.latency = 5}, {.latency = 7}},
                   .sequence = {0, 1, 2},
                   .outputSources = {2},
                   .latency = 15,
                   .running = {0, 1, 2}});
  // With state 0 active, child 1 drops out and child 2 is fed straight from child 0, giving 3 + 7
  // = 10.
  cases.push_back({.name = "BypassedChildLeavesTheChain",
                   .autoLinks = true,
                   .children = {{.latency = 3}, {.latency = 5, .bypassState = 0}, {.latency = 7}},
                   .stateCount = 1,
                   .activeStates = {0},
                   .sequence = {0, 2},
                   .outputSources = {2},
                   .latency = 10,
                   .running = {0, 2}});
  // The same wiring with state 0 left off keeps all three children, for a latency of 15.
  cases.push_back({.name = "InactiveBypassStateKeepsTheChild",
                   .autoLinks = true,
                   .children = {{.latency = 3}, {.latency = 5, .bypassState = 0}, {.latency = 7}},
                   .stateCount = 1,
                   .sequence = {0, 1, 2},
                   .outputSources = {2},
                   .latency = 15,
                   .running = {0, 1, 2}});
  // With its only child bypassed, the chain links input straight to output with no latency.
  cases.push_back({.name = "BypassingEveryChildChainsInputToOutput",
                   .autoLinks = true,
                   .children = {{.latency = 3, .bypassState = 0}},
                   .stateCount = 1,
                   .activeStates = {0},
                   .sequence = {},
                   .outputSources = {kIn},
                   .latency = 0,
                   .running = {}});
  // Child 1 reads the input and feeds child 0, so child 1 runs first; the latency is 4 + 2 = 6.
  cases.push_back({.name = "ExplicitLinksOrderTheChildrenBySource",
                   .children = {{.latency = 2}, {.latency = 4}},
                   .links = {{.source = 1, .target = 0},
                             {.source = kIn, .target = 1},
                             {.source = 0, .target = kOut}},
                   .sequence = {1, 0},
                   .outputSources = {0},
                   .latency = 6,
                   .running = {0, 1}});
  // Children 0 and 1 feed each other, so neither is placed or run. Their link into the output is
  // still listed, and only child 2's path of 9 sets the latency.
  cases.push_back({.name = "CycleIsLeftOutAndTheSequenceIncomplete",
                   .children = {{.latency = 1}, {.latency = 1}, {.latency = 9}},
                   .links = {{.source = 1, .target = 0},
                             {.source = 0, .target = 1},
                             {.source = kIn, .target = 2},
                             {.source = 1, .target = kOut},
                             {.source = 2, .target = kOut}},
                   .sequence = {2},
                   .complete = false,
                   .outputSources = {1, 2},
                   .latency = 9,
                   .running = {2}});
  // Child 1 has no links. It still gets a place in the sequence, but it does not run and adds
  // nothing to the latency of 4.
  cases.push_back({.name = "UnreachableChildIsPlacedButNotRun",
                   .children = {{.latency = 4}, {.latency = 8}},
                   .links = {{.source = kIn, .target = 0}, {.source = 0, .target = kOut}},
                   .sequence = {0, 1},
                   .outputSources = {0},
                   .latency = 4,
                   .running = {0}});
  // Both paths meet at the output, and the later arrival, 9, becomes the latency.
  cases.push_back({.name = "ParallelPathsAlignToTheLatestArrival",
                   .children = {{.latency = 4}, {.latency = 9}},
                   .links = {{.source = kIn, .target = 0},
                             {.source = kIn, .target = 1},
                             {.source = 0, .target = kOut},
                             {.source = 1, .target = kOut}},
                   .sequence = {0, 1},
                   .outputSources = {0, 1},
                   .latency = 9,
                   .running = {0, 1}});
  // State 1 disables child 1's only outgoing link. Child 1 then reaches nothing, stops running,
  // and the latency falls to 4.
  cases.push_back({.name = "ActiveStateDisablesItsLinks",
                   .children = {{.latency = 4}, {.latency = 9}},
                   .links = {{.source = kIn, .target = 0},
                             {.source = kIn, .target = 1},
                             {.source = 0, .target = kOut},
                             {.source = 1, .target = kOut, .states = {1}}},
                   .stateCount = 2,
                   .activeStates = {1},
                   .sequence = {0, 1},
                   .outputSources = {0},
                   .latency = 4,
                   .running = {0}});
  // The explicit link from 0 to 2 is added to the chain 0, 1, 2. Child 2 sees arrivals of 0 and 25
  // and takes 25.
  cases.push_back({.name = "ExplicitLinksJoinTheAutoChain",
                   .autoLinks = true,
                   .children = {{.latency = 0}, {.latency = 25}, {.latency = 0}},
                   .links = {{.source = 0, .target = 2}},
                   .sequence = {0, 1, 2},
                   .outputSources = {2},
                   .latency = 25,
                   .running = {0, 1, 2}});
  // Child 1 is left out of the chain, and its only link comes from child 0, so nothing it produces
  // reaches the output. The chain from 0 to 2 gives 2 + 5 = 7.
  cases.push_back({.name = "OutOfOrderChildIsFedOnlyByItsLinks",
                   .autoLinks = true,
                   .children = {{.latency = 2}, {.latency = 30, .chained = false}, {.latency = 5}},
                   .links = {{.source = 0, .target = 1}},
                   .sequence = {0, 1, 2},
                   .outputSources = {2},
                   .latency = 7,
                   .running = {0, 2}});
  // Child 0 doubles the rate: arrival (0 << 1) + 3 = 3. Child 1 adds 4 for a total of 7, and the
  // output runs at shift 1.
  cases.push_back({.name = "UpsamplerRaisesTheRateDownstream",
                   .autoLinks = true,
                   .children = {{.latency = 3, .shift = 1}, {.latency = 4}},
                   .sequence = {0, 1},
                   .outputSources = {1},
                   .latency = 7,
                   .outputShift = 1,
                   .running = {0, 1}});
  // The downsampler's input arrives 5 samples late: 3 samples at half the
  // rate (rounded up), then its own latency of 2.
  cases.push_back({.name = "DownsamplerRoundsItsPathUpToWholeSamples",
                   .autoLinks = true,
                   .children = {{.latency = 5}, {.latency = 2, .shift = -1}},
                   .sequence = {0, 1},
                   .outputSources = {1},
                   .latency = 5,
                   .outputShift = -1,
                   .running = {0, 1}});
  // The first link decides the output's rate; the one from the input runs
  // at another and neither counts for the arrival nor is heard.
  cases.push_back({.name = "LinkFromAnotherRateDoesNotSetTheArrival",
                   .children = {{.latency = 6, .shift = 1}},
                   .links = {{.source = kIn, .target = 0},
                             {.source = 0, .target = kOut},
                             {.source = kIn, .target = kOut}},
                   .sequence = {0},
                   .outputSources = {0, kIn},
                   .latency = 6,
                   .outputShift = 1,
                   .running = {0}});
  // A switch that reads port 1 only: the child on port 0 is placed but idle,
  // and its latency still sets the arrival.
  cases.push_back({.name = "SourceIntoAnUnreadPortIsIdleButAligned",
                   .children = {{.latency = 12}, {.latency = 0, .unread = {0}}},
                   .links = {{.source = kIn, .target = 0},
                             {.source = 0, .target = 1},
                             {.source = kIn, .target = 1, .targetPort = 1},
                             {.source = 1, .target = kOut}},
                   .sequence = {0, 1},
                   .outputSources = {1},
                   .latency = 12,
                   .running = {1}});
  return cases;
}

// Each case's name becomes its test name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(LinkSets, CAudioProcessPlanTest, testing::ValuesIn(planCases()),
                         [](const testing::TestParamInfo<CPlanCase>& param) {
                           return param.param.name;
                         });

// The arrays of one plan serve every build: a state that goes back leaves
// nothing of the build before.
TEST_F(CAudioProcessPlanTest, RebuildAfterAStateChangeStartsFromTheWiring) {
  // Case 1 is BypassedChildLeavesTheChain, which is built with state 0 active.
  CPlanCase given = planCases()[1];
  CAudioProcessWiring wiring;
  wire(wiring, given);
  CAudioProcessPlan bypassed;
  // Both plans are reserved from one wiring, and bypassed keeps the first build for comparison.
  CAudioProcessPlan plan;
  bypassed.reserve(wiring);
  plan.reserve(wiring);
  build(bypassed, given);
  build(plan, given);
  // Both plans were built with the same active states.
  EXPECT_TRUE(plan.hasSameStates(bypassed));
  // Clearing state 0 and rebuilding must bring back child 1, the link from 1 to 2, and the full
  // latency of 3 + 5 + 7 = 15.
  plan.setState(0, false);
  CFixedNodes nodes(given.children);
  plan.route(nodes);
  plan.measure(nodes);
  EXPECT_FALSE(plan.hasSameStates(bypassed));
  const auto sequence = plan.sequence();
  EXPECT_EQ(std::vector<std::int32_t>(sequence.begin(), sequence.end()),
            (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(sourcesOf(plan, 2, 0), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(plan.latency(), 15);
}

}  // namespace
}  // namespace qln::test

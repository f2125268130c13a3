// Processing allocates nothing from the heap and waits for no lock, for
// every block length up to 8192 samples and every bypass state, while
// another thread holds every parameter's lock and changes the values.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Audio/CAudioParamGuard.h"
#include "Audio/Processes/CModKorenCoefficients.h"
#include "support/AllocationCount.h"
#include "support/GraphFixture.h"

namespace qln::test {
namespace {

// Holds the lock of every given parameter and keeps changing their values
// until release() or a timeout; tells whether release() came in time.
class LockHolder {
 public:
  // The worker member is declared last, so the mutex, condition and flags exist before the thread
  // starts. The constructor blocks until every lock is held, so processing only starts under
  // contention.
  LockHolder(CAudioParamCollector& collector, std::vector<CAudioParam*> params)
      : worker([this, &collector, params] { hold(collector, params); }) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return holding; });
  }
  // Releasing in the destructor joins the worker even when an ASSERT leaves a state early.
  ~LockHolder() { release(); }

  // True when called while the locks were still held.
  bool release() {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    // release can run twice (explicitly, then from the destructor); the joinable check keeps the
    // second call from joining again.
    if (worker.joinable()) worker.join();
    return inTime;
  }

 private:
  // Bounds the worker if release never comes. In that case inTime stays false, and the test
  // reports that processing waited.
  static constexpr auto kPatience = std::chrono::seconds(120);

  void hold(CAudioParamCollector& collector, const std::vector<CAudioParam*>& params) {
    // Each CHold keeps one parameter's lock until holds is destroyed when hold returns.
    CAudioParamGuard guard(&collector);
    std::vector<std::unique_ptr<CAudioParamGuard::CHold>> holds;
    for (CAudioParam* param : params) {
      holds.push_back(std::make_unique<CAudioParamGuard::CHold>(guard, *param));
    }
    {
      std::lock_guard lock(mutex);
      holding = true;
    }
    changed.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (int round = 0;; ++round) {
      for (CAudioParam* param : params) {
        // 1 to 4: a gain, a stack count; the bypass switches are set apart.
        if (param->name().rfind("bp", 0) != 0) {
          // round % 4 cycles the value through 1, 2, 3 and 4. The guard that already holds the
          // locks is passed in, so the change does not wait on its own lock.
          EXPECT_FALSE(param->setValue(round % 2, 0, 1.0 + round % 4, nullptr, &guard));
        }
      }
      std::unique_lock lock(mutex);
      // Waits at most 1 ms for release between rounds of changes, then changes the values again.
      if (changed.wait_for(lock, std::chrono::milliseconds(1), [this] { return released; })) {
        inTime = true;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
    }
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool released = false;
  bool inTime = false;
  std::thread worker;
};

constexpr std::int32_t kLongest = 8192;
constexpr std::int32_t kChannels = 2;

class CAudioProcessRealtimeTest : public GraphFixture {
 protected:
  // in -> g1 (smooth) -> slow (bypassed by bp 1) -> stack (count copies)
  // -> g2 (bypassed by bp 2) -> join, with a dry link from in to join.
  void SetUp() override {
    // The top sequence holds six nodes: in, g1, slow, stack, g2 and join. Each bypass state that
    // applies removes one of them.
    CDataNode rt = node("audio:process-def", "rt", {{"is-auto-links", "true"}});
    rt.addChild(paramNode("bp", "0"));
    rt.addChild(paramNode("count", "2"));
    rt.addChild(paramNode("level", "1"));
    for (const char* id : {"1", "2"}) {
      rt.addChild(
          node("audio:process-bypass-state", std::string("s") + id,
               {{"id", id}, {"param", id == std::string("1") ? "bp" : "bp2"}, {"value", "1"}}));
    }
    rt.addChild(paramNode("bp2", "0"));
    rt.addChild(node("audio:modNode", "in"));
    CDataNode g1 = node(kTagGain, "g1", {{"is-smooth-update", "true"}, {"xfade-length", "0.001"}});
    g1.addChild(alloc("^level", CTestGainModule::kGainSlot, {{"is-smooth-update", "true"}}));
    rt.addChild(g1);
    // slow reports a 30-sample latency and drops out of the sequence while bp is 1.
    rt.addChild(node(kTagLatency, "slow", {{"latency", "30"}, {"bypass-state-id", "1"}}));
    CDataNode stack = node(kTagGain, "stack", {{"is-stacked", "true"}, {"stack-param", "^count"}});
    stack.addChild(alloc("^level", CTestGainModule::kGainSlot));
    rt.addChild(stack);
    CDataNode g2 = node(kTagGain, "g2", {{"bypass-state-id", "2"}});
    g2.addChild(alloc("^level", CTestGainModule::kBiasSlot));
    rt.addChild(g2);
    rt.addChild(node("audio:modNode", "join"));
    rt.addChild(link("in", "join"));
    define(rt);
    makeGraph("rt", kLongest, kChannels);
    const std::int32_t groups[] = {0, 1};
    graph->setChannelGroups(groups);
    // prepare returns an error object, so a null result means the graph is ready for
    // kLongest-sample blocks.
    ASSERT_FALSE(graph->prepare(kRate, kLongest, kChannels));
  }

  std::vector<CAudioParam*> params() {
    std::vector<CAudioParam*> all;
    for (const char* name : {"bp", "bp2", "count", "level"}) {
      // Live parameters are found by the path plugin.rt.<name>.
      all.push_back(&live(std::string("plugin.rt.") + name));
    }
    return all;
  }
};

// Processes every block length from 1 to kLongest, the lengths spread over
// the 2^n states of the n bypass switches, each state while another thread
// holds the lock of every parameter in `held` and keeps changing them.
// `checkState` runs after each state.
void expectRealtime(CAudioProcessGraph& graph, CAudioParamCollector& collector,
                    const std::vector<CAudioParam*>& held,
                    const std::vector<CAudioParam*>& switches,
                    const std::function<void(std::int32_t)>& checkState) {
  std::vector<double> input(kLongest, 0.5);
  std::vector<std::vector<double>> output(kChannels, std::vector<double>(kLongest));
  const double* inputs[] = {input.data(), input.data()};
  double* outputs[] = {output[0].data(), output[1].data()};
  // With two switches there are 4 states; with one switch there are 2.
  const std::int32_t states = 1 << switches.size();
  for (std::int32_t state = 0; state < states; ++state) {
    SCOPED_TRACE(state);
    for (std::size_t bit = 0; bit < switches.size(); ++bit) {
      // Bit i of state sets switch i. For example, state 2 sets bp to 0 and bp2 to 1. The switches
      // are set before LockHolder takes the locks, so setting them does not contend.
      ASSERT_FALSE(switches[bit]->setValue(0, 0, state & (1 << bit) ? 1.0 : 0.0, nullptr));
    }
    LockHolder holder(collector, held);
    long allocations = 0;
    {
      const AllocationCount count;
      // Lengths start at 1 + state and step by states. With 4 states, state 0 runs 1, 5, 9 and so
      // on, while state 3 runs 4, 8, … 8192, so together the states cover every length from 1 to
      // kLongest exactly once.
      for (std::int32_t length = 1 + state; length <= kLongest; length += states) {
        graph.process(inputs, outputs, length);
      }
      // The count is read inside the scope, while the counter is still alive.
      allocations = count.made();
    }
    EXPECT_TRUE(holder.release()) << "processing waited for a parameter lock";
    EXPECT_EQ(allocations, 0);
    // Only the first sample of each channel is checked for finiteness.
    EXPECT_TRUE(std::isfinite(output[0][0]) && std::isfinite(output[1][0]));
    checkState(state);
  }
}

TEST_F(CAudioProcessRealtimeTest, NoHeapAllocationAndNoLockWaitForAnyBlockLengthOrState) {
  expectRealtime(*graph, *collector, params(), {&live("plugin.rt.bp"), &live("plugin.rt.bp2")},
                 [this](std::int32_t state) {
                   // Six nodes minus one per active bypass; for example, state 3 leaves 4.
                   EXPECT_EQ(top().sequence().size(),
                             static_cast<std::size_t>(6 - (state & 1) - (state & 2 ? 1 : 0)));
                 });
}

// The product's modules in a chain as the effect uses them: a stacked
// equaliser with a crossfaded type, the triode fed by a polarity-inverted
// second path, output gain (bypassed by a state) and a bypass with its dry
// link.
class CProductModulesRealtimeTest : public GraphFixture {
 protected:
  void SetUp() override {
    // The filter array is built first because the equaliser's gen-array refers to it.
    buildStdFilterArray();
    // The same wide limits, 0 to 100000, apply to every parameter.
    const CAttrs wide = {{CAudioParamDef::kAttrMinValues, "0"},
                         {CAudioParamDef::kAttrMaxValues, "100000"}};
    CDataNode chain = node("audio:process-def", "prod", {{"is-auto-links", "true"}});
    for (const auto& [name, defaults] :
         std::initializer_list<std::pair<const char*, const char*>>{{"count", "2"},
                                                                    {"index", "2, 3"},
                                                                    {"freq", "143, 2830"},
                                                                    {"gain", "2, 0.5"},
                                                                    {"bw", "3.1, 1.5"},
                                                                    {"flip", "1"},
                                                                    {"voltage", "0.5"},
                                                                    {"current", "0.5"},
                                                                    {"mode", "0"},
                                                                    {"level", "1"},
                                                                    {"enable", "0"},
                                                                    {"bpGain", "0"}}) {
      chain.addChild(paramNode(name, defaults, wide));
    }
    chain.addChild(node("audio:process-bypass-state", "state1",
                        {{"id", "1"}, {"param", "bpGain"}, {"value", "1"}}));
    chain.addChild(node("audio:modNode", "in"));
    CDataNode equaliser = node("audio:modFilterIIR", "eq",
                               {{"gen-array", kStdArray},
                                {"is-stacked", "true"},
                                {"stack-param", "^count"},
                                {"is-smooth-update", "true"},
                                {"xfade-length", "0.001"}});
    equaliser.addChild(alloc("^index", 0, {{"is-smooth-update", "true"}}));
    equaliser.addChild(alloc("^freq", 1));
    equaliser.addChild(alloc("^gain", 2));
    equaliser.addChild(alloc("^bw", 3));
    chain.addChild(equaliser);
    CDataNode polarity = node("audio:modPhaseInv", "ph", {{"is-outoforder", "true"}});
    polarity.addChild(alloc("^flip", 0));
    chain.addChild(polarity);
    CDataNode triode = node("audio:modKoren", "k");
    triode.addChild(alloc("^mode", CModKorenCoefficients::kSlotMode));
    triode.addChild(alloc("^voltage", CModKorenCoefficients::kSlotVoltage));
    triode.addChild(alloc("^current", CModKorenCoefficients::kSlotCurrent));
    chain.addChild(triode);
    CDataNode gain = node("audio:modGain", "g", {{"bypass-state-id", "1"}});
    gain.addChild(alloc("^level", 0));
    chain.addChild(gain);
    CDataNode bypass = node("audio:modBypass", "b");
    bypass.addChild(alloc("^enable", 0));
    chain.addChild(bypass);
    // in feeds the inverter, whose output goes to the triode's second input; in also goes to the
    // bypass's second input as the dry link.
    chain.addChild(link("in", "ph"));
    chain.addChild(link("ph", "k/1"));
    chain.addChild(link("in", "b/1"));
    define(chain);
    makeGraph("prod", kLongest, kChannels);
  }
};

TEST_F(CProductModulesRealtimeTest, NoHeapAllocationAndNoLockWaitForAnyBlockLengthOrState) {
  std::vector<CAudioParam*> held;
  // bpGain is left out of held because it is the switch that expectRealtime sets per state.
  for (const char* name : {"count", "index", "freq", "gain", "bw", "flip", "voltage", "current",
                           "mode", "level", "enable"}) {
    held.push_back(&live(std::string("plugin.prod.") + name));
  }
  expectRealtime(*graph, *collector, held, {&live("plugin.prod.bpGain")},
                 [this](std::int32_t state) {
                   // Six nodes when bpGain is 0; five when its bypass state removes g.
                   EXPECT_EQ(top().sequence().size(), static_cast<std::size_t>(6 - state));
                 });
}

// Confirms that the counter sees a heap allocation, so the zero counts above are not an artefact
// of a counter that misses allocations.
TEST_F(CAudioProcessRealtimeTest, CountedAllocationsAreSeen) {
  const AllocationCount count;
  auto made = std::make_unique<int>(1);
  EXPECT_EQ(count.made(), 1);
}

}  // namespace
}  // namespace qln::test

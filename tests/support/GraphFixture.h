/*
 * Test audio modules with simple, checkable behaviour, and a fixture that registers them next to
 * the framework's link, process and filter creators. Each module is wrapped in
 * CAudioProcessTerminal by CTestModuleDef, whose createProcess builds a terminal for a definition
 * carrying the module's tag. A test defines nodes under shared "audio" with define or tryDefine,
 * turns one into a prepared graph with makeGraph, and then drives it with run, set and settle. The
 * graph member holds the current graph; each makeGraph replaces it.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Audio/CAudioModule.h"
#include "Audio/CAudioParamLinkCreators.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessCreators.h"
#include "Audio/CAudioProcessDefBaseInit.h"
#include "Audio/CAudioProcessGraph.h"
#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Filters/CAudioFilterCreators.h"
#include "support/GraphSetup.h"
#include "support/ParamFixture.h"

namespace qln::test {

// out = gain x in + bias; hands its input on when gain is 1 and bias 0.
// Counts its preparations and updates.
class CTestGainModule : public CAudioModule {
 public:
  static constexpr std::int32_t kParamSlotCount = 2;
  static constexpr std::int32_t kGainSlot = 0;
  static constexpr std::int32_t kBiasSlot = 1;

  // The slots are bound once here; updateParams reads them each time parameters change.
  void bindParams(const CAudioProcessTerminalBase& terminal) override {
    gainSlot = terminal.paramSlot(kGainSlot);
    biasSlot = terminal.paramSlot(kBiasSlot);
  }
  void prepare(const CAudioModuleSetup&) override { ++prepares; }
  // Copies the slot values into gain and bias; updates counts the calls, so a test can see when
  // parameters were refreshed.
  void updateParams() override {
    gain = slotValue(gainSlot, 1.0);
    bias = slotValue(biasSlot, 0.0);
    ++updates;
  }
  // Port 0 tells the terminal that the output equals input 0, but only at the identity setting.
  // Any other gain or bias returns kNoPassPort and keeps process() running.
  std::int32_t passPort() const noexcept { return gain == 1.0 && bias == 0.0 ? 0 : kNoPassPort; }
  void process(const CAudioModuleIO& io) noexcept {
    // With gain 2 and bias 0.5, an input sample of 1 gives 2.5.
    for (std::int32_t n = 0; n < io.count; ++n) io.output[n] = gain * io.inputs[0][n] + bias;
  }

  double gain = 1.0;
  double bias = 0.0;
  int prepares = 0;
  int updates = 0;

 private:
  const CAudioParamSlot* gainSlot = nullptr;
  const CAudioParamSlot* biasSlot = nullptr;
};

// A whole-sample delay of the definition's attribute "latency", which it
// reports as its latency.
class CTestLatencyModule : public CAudioModule {
 public:
  static constexpr const char* kAttrLatency = "latency";

  CErrorPtr init(const CAudioProcessDefBase& definition) override {
    // The delay in whole samples comes from the definition's "latency" attribute.
    delay = definition.getAttrInt(kAttrLatency);
    return nullptr;
  }
  void prepare(const CAudioModuleSetup&) override {
    // delay + 1 zeros. Writing, advancing and then reading returns the sample written delay steps
    // earlier. With delay 2 the ring has 3 slots: outputs 0, 0, then x0. Delay 0 passes the input
    // straight through.
    ring.assign(static_cast<std::size_t>(delay) + 1, 0.0);
    at = 0;
  }
  // The latency is fixed by the definition, so the current and maximum latency are the same.
  std::int32_t latency() const noexcept { return delay; }
  std::int32_t maxLatency() const noexcept { return delay; }
  void process(const CAudioModuleIO& io) noexcept {
    for (std::int32_t n = 0; n < io.count; ++n) {
      ring[at] = io.inputs[0][n];
      at = (at + 1) % ring.size();
      io.output[n] = ring[at];
    }
  }

 private:
  std::int32_t delay = 0;
  std::vector<double> ring;
  std::size_t at = 0;
};

// out = port 0 + port 1; remembers the first sample (counted from its
// preparation) at which each port was not zero, and whether port 1 was
// connected.
class CTestProbeModule : public CAudioModule {
 public:
  void prepare(const CAudioModuleSetup&) override {
    // Resets the counters, so first hits count from this preparation and not from an earlier run.
    position = 0;
    firstHit[0] = firstHit[1] = -1;
    port1Seen = false;
  }
  void process(const CAudioModuleIO& io) noexcept {
    // A null port 1 is read as zeros and leaves port1Seen false.
    const double* second = io.input(1);
    port1Seen = port1Seen || second;
    for (std::int32_t n = 0; n < io.count; ++n, ++position) {
      const double values[2] = {io.inputs[0][n], second ? second[n] : 0.0};
      for (int port = 0; port < 2; ++port) {
        // position runs on across blocks. An impulse at index 5 of the second 64-sample block
        // records 69.
        if (values[port] != 0.0 && firstHit[port] < 0) firstHit[port] = position;
      }
      io.output[n] = values[0] + values[1];
    }
  }

  std::int64_t position = 0;
  std::int64_t firstHit[2] = {-1, -1};
  bool port1Seen = false;
};

// Asks for a slot beyond its table.
class CTestGreedyModule : public CAudioModule {
 public:
  static constexpr std::int32_t kParamSlotCount = 1;
  // The slot number lies past the single-slot table; `missing` keeps whatever paramSlot gives for
  // it.
  static constexpr std::int32_t kMissingSlot = 5;

  void bindParams(const CAudioProcessTerminalBase& terminal) override {
    missing = terminal.paramSlot(kMissingSlot);
  }
  void process(const CAudioModuleIO& io) noexcept {
    // Copies input 0 to the output unchanged.
    std::copy(io.inputs[0], io.inputs[0] + io.count, io.output);
  }

  const CAudioParamSlot* missing = nullptr;
};

template <class Module>
class CTestModuleDef : public CAudioProcessDefBaseInit {
 public:
  std::unique_ptr<CAudioProcessBase> createProcess() const override {
    // Each process built from this definition is a terminal around a fresh Module.
    return std::make_unique<CAudioProcessTerminal<Module>>();
  }
};

using CTestGain = CAudioProcessTerminal<CTestGainModule>;
using CTestLatency = CAudioProcessTerminal<CTestLatencyModule>;
using CTestProbe = CAudioProcessTerminal<CTestProbeModule>;

// The parameter fixture with the process classes, remaps, filters and the
// test modules "test:mod-gain", "test:mod-latency", "test:mod-probe" and
// "test:mod-greedy"; process definitions are built under shared "audio" and
// instantiated as graphs under "plugin".
class GraphFixture : public ParamFixture {
 protected:
  static constexpr const char* kTagGain = "test:mod-gain";
  static constexpr const char* kTagLatency = "test:mod-latency";
  static constexpr const char* kTagProbe = "test:mod-probe";
  static constexpr const char* kTagGreedy = "test:mod-greedy";
  static constexpr double kRate = 48000.0;
  static constexpr const char* kStdArray = "shared::audio.fltarray.std";
  static constexpr int kSettleBlocksMax = 100000;

  GraphFixture() {
    // The table is static so it outlives each fixture that registers it. The all-null record ends
    // it.
    static const CCreatorRecord kModules[] = {
        {kTagGain, &createObjectOf<CTestModuleDef<CTestGainModule>>,
         &CAudioProcessDefBaseInit::declare},
        {kTagLatency, &createObjectOf<CTestModuleDef<CTestLatencyModule>>,
         &CAudioProcessDefBaseInit::declare},
        {kTagProbe, &createObjectOf<CTestModuleDef<CTestProbeModule>>,
         &CAudioProcessDefBaseInit::declare},
        {kTagGreedy, &createObjectOf<CTestModuleDef<CTestGreedyModule>>,
         &CAudioProcessDefBaseInit::declare},
        {nullptr, nullptr, nullptr},
    };
    // Link and process creators are registered before the test modules' table.
    EXPECT_FALSE(registry.registerCreators(CAudioParamLinkCreators::table()));
    EXPECT_FALSE(registry.registerCreators(CAudioProcessCreators::table()));
    EXPECT_FALSE(registry.registerCreators(kModules));
  }

  // Releases the graph in the body, before any base-class part of the fixture is destroyed.
  ~GraphFixture() override { graph.reset(); }

  // The product's equaliser generators and their array "std" (items 0..5:
  // off, peaking, low shelf, high shelf, low-pass, high-pass), built under
  // shared "audio" as its definitions hold them.
  void buildStdFilterArray() {
    // Filter creators are registered only here, so a test that needs the equaliser array must call
    // this function.
    EXPECT_FALSE(registry.registerCreators(CAudioFilterCreators::table()));
    CDataNode generators("core:object", "flt");
    generators.addChild(node("audio:fltgen-bypass", "bypass"));
    generators.addChild(node("audio:fltgen-magnus", "peak_magnusB", {{"type", "1"}}));
    generators.addChild(node("audio:fltgen-rbj", "ls_rbj", {{"type", "7"}}));
    generators.addChild(node("audio:fltgen-rbj", "hs_rbj", {{"type", "8"}}));
    generators.addChild(node("audio:fltgen-rbj", "lp2_rbj", {{"type", "0"}}));
    generators.addChild(node("audio:fltgen-rbj", "hp2_rbj", {{"type", "1"}}));
    CDataNode arrays("core:object", "fltarray");
    CDataNode& equaliser = arrays.addChild(CDataNode("audio:fltgen-array", "std"));
    const char* const items[] = {"bypass", "peak_magnusB", "ls_rbj",
                                 "hs_rbj", "lp2_rbj",      "hp2_rbj"};
    // Item i is items[i] and refers to shared::audio.flt.<name>; for example, index 4 is lp2_rbj.
    for (int index = 0; index < 6; ++index) {
      equaliser.addChild(node("audio:fltgen-array-item", items[index],
                              {{"index", std::to_string(index)},
                               {"fltgen", std::string("shared::audio.flt.") + items[index]}}));
    }
    CObject& audio = *shared->findObject("audio");
    // The generators are built and initialised before the arrays, so they already exist when the
    // array items that name them are initialised.
    CObject& builtGenerators = build(audio, generators);
    CObject& builtArrays = build(audio, arrays);
    check(builtGenerators.initialize());
    check(builtArrays.initialize());
  }

  // A float parameter (one value per element, range 0..10) with defaults `defaults`.
  static CDataNode paramNode(const std::string& name, const std::string& defaults,
                             const CAttrs& changes = {}) {
    CAttrs attrs = with(floatParamAttrs(), changes);
    // The defaults are set after the changes are merged in, so a def-values entry in `changes` is
    // always overwritten.
    attrs[CAudioParamDef::kAttrDefValues] = defaults;
    return node(CAudioParamDef::kTag, name, attrs);
  }
  static CDataNode link(const std::string& src, const std::string& dst, const CAttrs& more = {}) {
    CAttrs attrs = more;
    // src and dst are set after `more`, so they override any values for them in it.
    attrs["src"] = src;
    attrs["dst"] = dst;
    return node("audio:process-link", "link", attrs);
  }
  static CDataNode alloc(const std::string& paramName, int index, const CAttrs& more = {}) {
    CAttrs attrs = more;
    attrs["param-name"] = paramName;
    // param-name and index override `more` in the same way.
    attrs["index"] = std::to_string(index);
    return node("audio:param-alloc", "alloc", attrs);
  }

  // Builds and initialises "audio.<node name>"; its initialisation error is returned.
  CErrorPtr tryDefine(const CDataNode& definition, CObject** made = nullptr) {
    CObject& built = build(*shared->findObject("audio"), definition);
    if (made) *made = &built;
    // The object stays built under "audio" even when its initialisation fails; only the error is
    // returned.
    return built.initialize();
  }
  CObject& define(const CDataNode& definition) {
    CObject* made = nullptr;
    // Turns a failed initialisation into an exception carrying the framework's message.
    if (CErrorPtr error = tryDefine(definition, &made)) throw std::runtime_error(error->message());
    return *made;
  }

  // Instantiates "audio.<name>" as "plugin.<name>" and prepares it.
  CAudioProcessGraph& makeGraph(const std::string& name, std::int32_t maxBlock = 64,
                                std::int32_t channels = 1) {
    // Replaces any earlier graph. The defaults are 48 kHz, blocks of up to 64 samples and one
    // channel.
    graph = makePreparedGraph(*collector, *shared->findObject("audio." + name), "plugin." + name,
                              kRate, maxBlock, channels);
    return *graph;
  }
  // The reference dynamic_cast throws std::bad_cast when the main process is not a CAudioProcess;
  // child() behaves the same for its named process.
  CAudioProcess& top() { return dynamic_cast<CAudioProcess&>(*graph->mainProcess()); }
  template <class T>
  T& child(const std::string& name) {
    return dynamic_cast<T&>(*top().findProcess(name));
  }

  // Runs one channel through the graph in blocks of `block` samples.
  std::vector<double> run(const std::vector<double>& input, std::int32_t block) {
    return runInBlocks(*graph, input, block);
  }

  // Runs silence until a switch of structure (bypass states, rates) has
  // primed its new lane and crossfaded to it.
  void settle(std::int32_t block = 64) {
    const std::vector<double> quiet(static_cast<std::size_t>(block), 0.0);
    // One block always runs, even when no restructuring is pending. Up to kSettleBlocksMax more
    // follow; at 64 samples that is 6.4 million samples, about 133 s at 48 kHz.
    run(quiet, block);
    for (int guard = 0; top().isRestructuring() && guard < kSettleBlocksMax; ++guard) {
      run(quiet, block);
    }
    // A graph still switching after the guard throws instead of letting the test read unsettled
    // output.
    if (top().isRestructuring()) throw std::runtime_error("the graph did not settle");
  }

  CAudioParam& live(const std::string& path) {
    CAudioParam* found = collector->existingParam(path);
    // A missing path throws with the path in the message, so the test stops before using an absent
    // parameter.
    if (!found) throw std::runtime_error("no live parameter " + path);
    return *found;
  }
  void set(const std::string& path, double value, std::int32_t group = 0,
           std::int32_t element = 0) {
    // The defaults write group 0, element 0; check() throws if setValue reports an error.
    check(live(path).setValue(group, element, value, nullptr));
  }

  std::unique_ptr<CAudioProcessGraph> graph;
};

}  // namespace qln::test

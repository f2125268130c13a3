// The process graph's own cost per block: a chain of nodes that only hand
// their buffers on (sequence, port wiring, buffer references, the host
// copies in and out) beside a plain loop that copies the block as many times
// as there are nodes, at 64 and 512 samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamCreators.h"
#include "Audio/CAudioProcessCreators.h"
#include "Audio/CAudioProcessGraph.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CDataNode.h"
#include "Core/CObject.h"
#include "support/CMedianReporter.h"
#include "support/GraphSetup.h"

namespace {

using qln::CDataNode;
using qln::CObject;
using qln::test::check;
using qln::test::makePreparedGraph;

// The chain has twelve nodes, and BM_CopyBaseline makes the same number of copies per block.
constexpr int kNodes = 12;
// The graph is prepared for blocks up to this length, and both registered lengths, 64 and 512, are
// within it.
constexpr std::int32_t kLongest = 512;
constexpr double kRate = 48000.0;

// A shared tree with an auto-linked chain of kNodes nodes and an instance
// tree whose graph runs it, built once.
class GraphWorld {
 public:
  // Makes the registry active and fills it with both creator tables before any tree is created.
  // Then it sets the shared root, builds and initializes the "audio" object holding the
  // auto-linked chain, and creates the instance's "plugin" with its param-collector. Finally it
  // prepares the graph for "plugin.chain" at 48 kHz. Every step's result goes through check().
  GraphWorld() {
    qln::CCreatorRegistry::setActive(&registry);
    check(registry.registerCreators(qln::CAudioParamCreators::table()));
    check(registry.registerCreators(qln::CAudioProcessCreators::table()));
    CObject::setSharedRoot(&shared);
    CDataNode audio("core:object", "audio");
    CDataNode& chain = audio.addChild(CDataNode("audio:process-def", "chain"));
    chain.attr("is-auto-links", "true");
    for (int index = 0; index < kNodes; ++index) {
      chain.addChild(CDataNode("audio:modNode", "node" + std::to_string(index)));
    }
    check(shared.createChild(audio));
    check(shared.initialize());
    CDataNode plugin("core:object", "plugin");
    plugin.addChild(CDataNode(qln::CAudioParamCollector::kTag, "param-collector"));
    CObject* created = nullptr;
    check(instance.createChild(plugin, &created));
    auto* collector =
        dynamic_cast<qln::CAudioParamCollector*>(created->findObject(".param-collector"));
    graph = makePreparedGraph(*collector, *shared.findObject("audio.chain"), "plugin.chain", kRate,
                              kLongest, 1);
  }

  // Public so that BM_GraphChain can run it directly.
  std::unique_ptr<qln::CAudioProcessGraph> graph;

 private:
  // The registry and the shared root are registered by address, so this object must live until the
  // program exits.
  qln::CCreatorRegistry registry;
  CObject shared;
  CObject instance;
};

// Built on the first call and never deleted, so the active registry and shared root stay valid for
// the whole run.
GraphWorld& world() {
  static GraphWorld* built = new GraphWorld();
  return *built;
}

// Runs one input and one output channel through the same prepared graph; count is 64 or 512.
void BM_GraphChain(benchmark::State& state) {
  const auto count = static_cast<std::int32_t>(state.range(0));
  std::vector<double> input(static_cast<std::size_t>(count), 0.25);
  std::vector<double> output(static_cast<std::size_t>(count));
  const double* inputs[] = {input.data()};
  double* outputs[] = {output.data()};
  qln::CAudioProcessGraph& graph = *world().graph;
  for (auto _ : state) {
    graph.process(inputs, outputs, count);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_CopyBaseline(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<double> first(count, 0.25);
  std::vector<double> second(count);
  for (auto _ : state) {
    // Ping-pongs between two buffers: even copies go from first to second, odd ones back.
    // ClobberMemory after each copy keeps the compiler from merging or dropping them.
    for (int copy = 0; copy < kNodes; ++copy) {
      const bool even = copy % 2 == 0;
      std::copy(even ? first.begin() : second.begin(), even ? first.end() : second.end(),
                even ? second.begin() : first.begin());
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(first.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

using qln::bench::kRepetitions;
BENCHMARK(BM_CopyBaseline)
    ->Arg(64)
    ->Arg(512)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GraphChain)->Arg(64)->Arg(512)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Prints how many times the copies' time the graph takes per block.
class RatioReporter : public qln::bench::CMedianReporter {
 protected:
  // The lengths must match the registered Args; a length with either median missing is skipped.
  void printRatios() override {
    for (const char* length : {"64", "512"}) {
      const auto cost = medianNanos(std::string("BM_GraphChain/") + length);
      const auto reference = medianNanos(std::string("BM_CopyBaseline/") + length);
      if (!cost || !reference) continue;
      std::printf(
          "graph ratio: %d-node chain at %s samples takes %.2fx the time of %d block copies "
          "(%.1f ns vs %.1f ns per block)\n",
          kNodes, length, *cost / *reference, kNodes, *cost, *reference);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  return qln::bench::runBenchmarks<RatioReporter>(argc, argv);
}

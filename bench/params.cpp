// The two ends of the parameter road: one setValue from a host automation
// thread (the change setNormalized makes: guard, lock, write, republish,
// notify) beside a mutex-protected store of one double, and one read on the
// audio side (lock-free, from the published atomics) beside a plain atomic
// load.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamCreators.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/Converters/CAudioConverterCreators.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CDataNode.h"
#include "Core/CObject.h"
#include "support/CMedianReporter.h"
#include "support/GraphSetup.h"

namespace {

using qln::CAudioParam;
using qln::CAudioParamCollector;
using qln::CAudioParamDef;
using qln::CDataNode;
using qln::CObject;
using qln::test::check;

// A shared tree with the "real" converter and one gain definition, and an
// instance tree whose collector holds the live parameter, built once.
class ParamWorld {
 public:
  // Order matters: the registry is made active before creators are registered, and the shared root
  // is set before the shared tree is built. The shared tree, with the converter that the gain
  // definition names as shared::audio.real, is created and initialised before the instance tree is
  // made.
  ParamWorld() {
    qln::CCreatorRegistry::setActive(&registry);
    check(registry.registerCreators(qln::CAudioConverterCreators::table()));
    check(registry.registerCreators(qln::CAudioParamCreators::table()));
    CObject::setSharedRoot(&shared);
    CDataNode audio("core:object", "audio");
    audio.addChild(CDataNode(qln::CAudioParamConverterReal::kTag, "real"))
        .attr("decimals", "2")
        .attr("label", "")
        .attr("is-discrete", "false");
    // The gain definition has one element, a range of 0 to 4 and a default of 1; it takes the
    // "real" converter made just above.
    CDataNode& gain = audio.addChild(CDataNode(CAudioParamDef::kTag, "gain"));
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {CAudioParamDef::kAttrElementSize, "1"},
             {CAudioParamDef::kAttrIsStorable, "true"},
             {CAudioParamDef::kAttrConverter, "shared::audio.real"},
             {CAudioParamDef::kAttrMinValues, "0"},
             {CAudioParamDef::kAttrMaxValues, "4"},
             {CAudioParamDef::kAttrDefValues, "1"}}) {
      gain.attr(name, value);
    }
    check(shared.createChild(audio));
    check(shared.initialize());
    CDataNode plugin("core:object", "plugin");
    plugin.addChild(CDataNode(CAudioParamCollector::kTag, "param-collector"));
    CObject* created = nullptr;
    check(instance.createChild(plugin, &created));
    auto* collector = dynamic_cast<CAudioParamCollector*>(created->findObject(".param-collector"));
    // Maps the name plugin onto audio, so the lookup of plugin.gain reaches the gain definition in
    // the shared audio node.
    const CAudioParamCollector::CRemap remaps[] = {{"plugin", "audio"}};
    check(collector->findParam("plugin.gain", remaps, param));
  }

  // Stays null until findParam fills it at the end of the constructor.
  CAudioParam* param = nullptr;

 private:
  // The registry and the shared root are handed out by address, so they must live as long as the
  // benchmarks use them.
  qln::CCreatorRegistry registry;
  CObject shared;
  CObject instance;
};

ParamWorld& world() {
  // Built on the first call, before any timed loop starts. It is never deleted, so the trees are
  // not torn down at exit.
  static ParamWorld* built = new ParamWorld();
  return *built;
}

// Values cycled through, so no write repeats the one before.
constexpr double kStep = 0.001;
// Matches the gain maximum of 4, so every value written stays in range. After about 4000 steps the
// sum reaches 4, the test fails and the value restarts at 0.0.
constexpr double kWrap = 4.0;

void BM_SetValue(benchmark::State& state) {
  CAudioParam& param = *world().param;
  double value = 0.0;
  for (auto _ : state) {
    value = value + kStep < kWrap ? value + kStep : 0.0;
    // A nonzero result counts as failure here.
    if (param.setValue(0, 0, value, nullptr)) state.SkipWithError("setValue failed");
  }
  state.SetItemsProcessed(state.iterations());
}

// Runs the same value cycling as BM_SetValue, so the arithmetic cost is present in both and only
// the store differs.
void BM_MutexStore(benchmark::State& state) {
  std::mutex lock;
  double stored = 0.0;
  double value = 0.0;
  for (auto _ : state) {
    value = value + kStep < kWrap ? value + kStep : 0.0;
    // The lock is taken and released once per iteration, when hold goes out of scope.
    std::lock_guard hold(lock);
    stored = value;
    benchmark::DoNotOptimize(stored);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ReadValue(benchmark::State& state) {
  const CAudioParam& param = *world().param;
  for (auto _ : state) benchmark::DoNotOptimize(param.value(0, 0));
  state.SetItemsProcessed(state.iterations());
}

void BM_AtomicLoad(benchmark::State& state) {
  // Static, so the value lives outside the loop and the acquire load cannot be folded away.
  static std::atomic<double> stored{1.0};
  for (auto _ : state) benchmark::DoNotOptimize(stored.load(std::memory_order_acquire));
  state.SetItemsProcessed(state.iterations());
}

using qln::bench::kRepetitions;
BENCHMARK(BM_MutexStore)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_SetValue)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_AtomicLoad)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadValue)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Prints how many times the baseline each parameter operation costs.
class RatioReporter : public qln::bench::CMedianReporter {
 protected:
  void printRatios() override {
    printRatio("setValue (host automation thread)", "BM_SetValue", "a mutex-protected store",
               "BM_MutexStore");
    printRatio("value read (audio thread)", "BM_ReadValue", "an atomic load", "BM_AtomicLoad");
  }

 private:
  // what and baseline are printed labels, while measured and base are benchmark names. Trace: 45
  // ns against 15 ns prints 3.00x. Nothing is printed if either median is missing.
  void printRatio(const char* what, const char* measured, const char* baseline, const char* base) {
    const auto cost = medianNanos(measured);
    const auto reference = medianNanos(base);
    if (!cost || !reference) return;
    std::printf("params ratio: %s takes %.2fx the time of %s (%.1f ns vs %.1f ns)\n", what,
                *cost / *reference, baseline, *cost, *reference);
  }
};

}  // namespace

int main(int argc, char** argv) {
  return qln::bench::runBenchmarks<RatioReporter>(argc, argv);
}

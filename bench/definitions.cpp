// Loading the embedded, compiled "SharedData.xml" into a fresh shared-tree
// object through loadXMLData, beside two baselines from the same bytes: a
// plain copy of the blob (the least any loader touches) and decoding the node
// tree without creating objects (what object creation adds on top).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Core/CDataNode.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/CTemplateStore.h"
#include "Core/CXMLDataLoader.h"
#include "EmberlineResources.h"
#include "support/CMedianReporter.h"

namespace {

using qln::CResourceMap;

constexpr const char* kSharedData = "SharedData.xml";

// The product's resources, installed as the active map for the whole run.
const CResourceMap::CResource& sharedData() {
  static CResourceMap* map = [] {
    auto* resources = new CResourceMap();
    resources->addDirectory(emberlineResourceDirectory());
    CResourceMap::setActive(resources);
    return resources;
  }();
  return *map->find(kSharedData);
}

void BM_LoadSharedData(benchmark::State& state) {
  sharedData();
  for (auto _ : state) {
    qln::CObject shared;
    if (qln::CErrorPtr error = qln::CXMLDataLoader::loadXMLData(kSharedData, shared)) {
      state.SkipWithError(error->message().c_str());
      break;
    }
    benchmark::DoNotOptimize(shared.children().data());
  }
  qln::CTemplateStore::instance().clear();
}

void BM_DecodeSharedData(benchmark::State& state) {
  const CResourceMap::CResource& blob = sharedData();
  for (auto _ : state) {
    qln::CDataNode root{std::string(), std::string()};
    if (qln::CErrorPtr error =
            qln::CXMLDataLoader::decode(blob.data, blob.size, kSharedData, root)) {
      state.SkipWithError(error->message().c_str());
      break;
    }
    benchmark::DoNotOptimize(root.children().data());
  }
}

void BM_CopySharedData(benchmark::State& state) {
  const CResourceMap::CResource& blob = sharedData();
  for (auto _ : state) {
    std::vector<std::uint8_t> copy(blob.data, blob.data + blob.size);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

using qln::bench::kRepetitions;
BENCHMARK(BM_CopySharedData)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_DecodeSharedData)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadSharedData)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Prints the load time and how it compares with each baseline.
class RatioReporter : public qln::bench::CMedianReporter {
 protected:
  void printRatios() override {
    const std::optional<double> load = medianNanos("BM_LoadSharedData");
    if (!load) return;
    std::printf("definitions: loading \"%s\" (%u bytes) takes %.1f us\n", kSharedData,
                static_cast<unsigned>(sharedData().size), *load / kNanosPerMicro);
    printRatio("a plain copy of the blob", *load, "BM_CopySharedData");
    printRatio("decoding without creating objects", *load, "BM_DecodeSharedData");
  }

 private:
  static constexpr double kNanosPerMicro = 1000.0;

  void printRatio(const char* baseline, double loadTime, const std::string& name) {
    const std::optional<double> base = medianNanos(name);
    if (!base) return;
    std::printf("definitions ratio: loading takes %.2fx the time of %s\n", loadTime / *base,
                baseline);
  }
};

}  // namespace

int main(int argc, char** argv) {
  return qln::bench::runBenchmarks<RatioReporter>(argc, argv);
}

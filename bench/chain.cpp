// The shipped chain through the wrapper, stereo at 48 kHz with the "Default"
// program, at each oversampling factor and host block size, reported as
// times real time per channel (seconds of audio of one channel per second of
// processing), with a breakdown by stage: each stage's process() is timed on
// its own with blocks of the length and rate it gets in the chain, and what
// the stages leave of the whole call is the graph's and the wrapper's own
// cost. Also the heap an instance holds, by step of its set-up.
//
// One warm instance per factor serves every benchmark of that factor, so the
// whole program runs in a few minutes.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessGraph.h"
#include "Audio/CAudioWrapper.h"
#include "support/CBenchWrapper.h"
#include "support/CMedianReporter.h"

namespace {

using qln::bench::CBenchWrapper;
using qln::bench::check;

constexpr double kRate = 48000.0;
constexpr std::int32_t kChannels = 2;
// Factory program 1, "Default".
constexpr std::int32_t kProgram = 1;
// The wrapper runs the graph in sub-blocks of at most this many samples.
constexpr std::int32_t kSubBlock = qln::CAudioWrapper::kMaxSubBlock;
constexpr std::array<std::int32_t, 3> kHostBlocks = {64, 512, 4096};
// Graph calls a stage is timed with: a short host block and a full sub-block.
constexpr std::array<std::int32_t, 2> kStageBlocks = {64, kSubBlock};
// "oversampling" states 1 ("1X") to 4 ("8X").
constexpr std::int32_t kFirstState = 1;
constexpr std::int32_t kLastState = 4;
constexpr const char* kFactorNames[] = {"1X", "2X", "4X", "8X"};
// Blocks run after the settings, past their switches of structure.
constexpr int kWarmBlocks = 200;
// The test signal: sines of this amplitude, a level the "Default" program drives.
constexpr double kAmplitude = 0.5;

std::int32_t factorOf(std::int32_t state) {
  return 1 << (state - 1);
}

// A process of the chain timed on its own.
struct CStage {
  const char* label;
  // The composite under "plugin.modMain" holding it; null: modMain itself.
  const char* composite;
  const char* child;
  // Whether it runs at the oversampled rate (else at the host rate).
  bool oversampled;
  // Whether it runs at 1X.
  bool runsUnoversampled;
};

constexpr CStage kStages[] = {
    {"Hilbert filter", nullptr, "modHilbert", false, true},
    {"upsampler", nullptr, "modUpsampler", false, false},
    {"upsampler, Hilbert path", nullptr, "modUpsamplerHilb", false, false},
    {"shelves: EQ", "modEmberline", "modEQ", true, true},
    {"shelves: EQ, Hilbert path", "modEmberline", "modEQHilb", true, true},
    {"polarity, Hilbert path", "modEmberline", "modPhaseInv", true, true},
    {"triode", "modEmberline", "modKoren", true, true},
    {"shelves: emphasis out", "modEmberline", "modEmphOut", true, true},
    {"DC filter", "modEmberline", "modDCFilter", true, true},
    {"output gain", nullptr, "modOutGain", true, true},
    {"downsampler", nullptr, "modDownsampler", true, false},
    {"bypass switch", nullptr, "modBypass", false, true},
};
constexpr auto kStageCount = static_cast<std::int32_t>(std::size(kStages));

std::vector<float> testSignal(std::int32_t length, double step) {
  std::vector<float> made(static_cast<std::size_t>(length));
  for (std::int32_t n = 0; n < length; ++n) {
    made[static_cast<std::size_t>(n)] = static_cast<float>(kAmplitude * std::sin(step * n));
  }
  return made;
}

// Host buffers of one block for a stereo instance.
class CHostBlock {
 public:
  explicit CHostBlock(std::int32_t length)
      : left(testSignal(length, 0.03)),
        right(testSignal(length, 0.021)),
        outLeft(static_cast<std::size_t>(length)),
        outRight(static_cast<std::size_t>(length)),
        count(length) {}
  void run(CBenchWrapper& instance) {
    const qln::CAudioWrapper::CHostChannel ins[] = {{left.data()}, {right.data()}};
    const qln::CAudioWrapper::CHostChannel outs[] = {{outLeft.data()}, {outRight.data()}};
    instance.process(ins, outs, count);
  }
  const float* output() const { return outLeft.data(); }

 private:
  std::vector<float> left, right, outLeft, outRight;
  std::int32_t count;
};

// The instance of an "oversampling" state, made and warmed on first use and
// kept for the whole run.
CBenchWrapper& warmInstance(std::int32_t state) {
  static std::map<std::int32_t, std::unique_ptr<CBenchWrapper>> instances;
  std::unique_ptr<CBenchWrapper>& made = instances[state];
  if (!made) {
    made = qln::bench::makeInstance(kRate, kProgram, state, false);
    CHostBlock block(kSubBlock);
    for (int warm = 0; warm < kWarmBlocks; ++warm) block.run(*made);
  }
  return *made;
}

// Arguments: the "oversampling" state, the host block.
void BM_Chain(benchmark::State& state) {
  CBenchWrapper& instance = warmInstance(static_cast<std::int32_t>(state.range(0)));
  const auto length = static_cast<std::int32_t>(state.range(1));
  CHostBlock block(length);
  for (auto _ : state) {
    block.run(instance);
    benchmark::DoNotOptimize(block.output());
    benchmark::ClobberMemory();
  }
  // Items are samples of one channel.
  state.SetItemsProcessed(state.iterations() * length * kChannels);
}

qln::CAudioProcessBase& findStage(CBenchWrapper& instance, const CStage& stage) {
  auto& main = dynamic_cast<qln::CAudioProcess&>(*instance.graph().mainProcess());
  auto* holder = stage.composite
                     ? dynamic_cast<qln::CAudioProcess*>(main.findProcess(stage.composite))
                     : &main;
  qln::CAudioProcessBase* found = holder ? holder->findProcess(stage.child) : nullptr;
  if (!found) throw std::runtime_error(std::string("no process ") + stage.child);
  return *found;
}

// Arguments: the stage's index in kStages, the "oversampling" state, the
// graph's block (host samples). The stage is driven directly with inputs of
// its own, holding the test signal, at the rate it runs at in the chain.
void BM_Stage(benchmark::State& state) {
  const CStage& stage = kStages[state.range(0)];
  const auto oversampling = static_cast<std::int32_t>(state.range(1));
  qln::CAudioProcessBase& process = findStage(warmInstance(oversampling), stage);
  const std::int32_t count =
      static_cast<std::int32_t>(state.range(2)) * (stage.oversampled ? factorOf(oversampling) : 1);
  // Declared before the slots are filled, so it outlives their references.
  qln::CAudioBufferPool inputs;
  const std::int32_t slots = process.inputPortCount() * process.channelCount();
  check(inputs.prepare(count, slots));
  for (std::int32_t port = 0; port < process.inputPortCount(); ++port) {
    for (std::int32_t channel = 0; channel < process.channelCount(); ++channel) {
      qln::CAudioBufferRef buffer = inputs.acquire(count);
      // Each port a signal of its own: the Hilbert path carries a quadrature twin.
      for (std::int32_t n = 0; n < count; ++n) {
        buffer.data()[n] = kAmplitude * (port == 0 ? std::sin(0.03 * n) : std::cos(0.03 * n));
      }
      process.input(port, channel) = buffer;
    }
  }
  for (auto _ : state) {
    process.process(count);
    benchmark::ClobberMemory();
  }
  for (std::int32_t port = 0; port < process.inputPortCount(); ++port) {
    for (std::int32_t channel = 0; channel < process.channelCount(); ++channel) {
      process.input(port, channel).reset();
    }
  }
  // A process that hands an input on holds it as its output: let go of it
  // before the pool it came from goes, as the instance lives on.
  process.releaseBuffers();
}

void registerBenchmarks() {
  using qln::bench::kRepetitions;
  for (std::int32_t state = kFirstState; state <= kLastState; ++state) {
    for (const std::int32_t block : kHostBlocks) {
      benchmark::RegisterBenchmark("BM_Chain", BM_Chain)
          ->Args({state, block})
          ->Repetitions(kRepetitions)
          ->ReportAggregatesOnly(true);
    }
  }
  for (std::int32_t index = 0; index < kStageCount; ++index) {
    for (std::int32_t state = kFirstState; state <= kLastState; ++state) {
      if (state == kFirstState && !kStages[index].runsUnoversampled) continue;
      for (const std::int32_t block : kStageBlocks) {
        benchmark::RegisterBenchmark("BM_Stage", BM_Stage)
            ->Args({index, state, block})
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true);
      }
    }
  }
}

// ---- Memory ----

// Bytes in use on the heap (the pooled allocator's chunks included), where
// the C library tells.
std::optional<std::size_t> heapInUse() {
#if defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#else
  return std::nullopt;
#endif
}

struct CMemoryStep {
  const char* label;
  std::size_t bytes;
};

// What one child of the main process holds: its own state (for a
// composite, its children, standby copies and delay lines included), and
// as much again when it keeps a standby copy for gapless switches.
struct CMemoryPart {
  std::string name;
  std::size_t own = 0;
  std::size_t standby = 0;
};

// The heap a fresh copy of `child` takes to be made and prepared as the
// instance prepared it, made the way the parent makes a standby copy (the
// same paths and parameters), so the instance is left as it was.
std::size_t copyBytes(qln::CAudioProcess& parent, const qln::CAudioProcessBase& child) {
  qln::CAudioProcessContext& context = parent.context();
  const bool outer = context.isMakingStandby();
  context.setMakingStandby(true);
  const std::size_t before = *heapInUse();
  std::size_t bytes = 0;
  {
    std::unique_ptr<qln::CAudioProcessBase> copy = child.definition().createProcess();
    check(copy->init(child.definition(), context, &parent, child.path()));
    copy->setInputPortCount(child.inputPortCount());
    check(copy->prepare({child.sampleRate(), child.maxBlock(), child.channelCount()}));
    const std::size_t after = *heapInUse();
    bytes = after > before ? after - before : 0;
  }
  context.setMakingStandby(outer);
  return bytes;
}

std::vector<CMemoryPart> measureParts(CBenchWrapper& instance) {
  std::vector<CMemoryPart> parts;
  if (!heapInUse()) return parts;
  auto& main = dynamic_cast<qln::CAudioProcess&>(*instance.graph().mainProcess());
  for (std::int32_t index = 0; index < main.childCount(); ++index) {
    const qln::CAudioProcessBase& child = main.child(index);
    CMemoryPart part{std::string(child.name()), copyBytes(main, child), 0};
    if (main.spare(index)) part.standby = part.own;
    parts.push_back(part);
  }
  parts.push_back({"alignment delay lines", main.delayLineBytes(), 0});
  return parts;
}

// The heap an instance of `channels` channels takes, step by step; the
// instances stay alive in `keep`, so that a later one cannot reuse blocks a
// destroyed one gave back to the pooled allocator.
std::vector<CMemoryStep> measureInstance(std::int32_t channels,
                                         std::vector<std::unique_ptr<CBenchWrapper>>& keep,
                                         std::size_t& poolBytes) {
  std::vector<CMemoryStep> steps;
  const auto start = heapInUse();
  if (!start) return steps;
  auto mark = [&](const char* label) { steps.push_back({label, *heapInUse() - *start}); };
  auto instance = std::make_unique<CBenchWrapper>();
  check(instance->init());
  mark("created (init)");
  check(instance->setSampleRate(kRate));
  instance->setChannelCounts(channels, channels);
  check(instance->prepare());
  mark("prepared at 48 kHz");
  check(instance->masterRegistry().activateRomPreset(kProgram));
  check(instance->hostParam("oversampling")->setValue(0, 0, 2.0, nullptr));
  CHostBlock block(kSubBlock);
  for (int warm = 0; warm < kWarmBlocks; ++warm) block.run(*instance);
  mark("\"Default\" at 2X, after running");
  const qln::CAudioBufferPool& pool = instance->graph().context().bufferPool();
  const std::int32_t sizeClass = qln::CAudioBufferPool::sizeClass(pool.maxLength());
  const std::size_t samples =
      sizeClass < qln::CAudioBufferPool::kLargeClass
          ? static_cast<std::size_t>(qln::CAudioBufferPool::classCapacity(sizeClass))
          : static_cast<std::size_t>(pool.maxLength());
  poolBytes = static_cast<std::size_t>(pool.bufferCount()) *
              (qln::CAudioBuffer::headerBytes() + samples * sizeof(double));
  keep.push_back(std::move(instance));
  return steps;
}

struct CMemoryReport {
  std::vector<CMemoryStep> stereo;
  std::vector<CMemoryStep> mono;
  std::size_t stereoPool = 0;
  std::size_t monoPool = 0;
  std::vector<CMemoryPart> stereoParts;
};

double megabytes(std::size_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The stereo instance by part; what the parts leave of the whole is the
// framework's own (definitions, parameters, registries, the graph's slots).
void printParts(const std::vector<CMemoryPart>& parts, std::size_t pool, std::size_t total) {
  std::printf("\nstereo instance at 48 kHz, \"Default\" at 2X, by part (MiB):\n");
  std::printf("  %-34s %10s %10s\n", "", "own", "standby");
  std::size_t counted = pool;
  std::printf("  %-34s %10.2f\n", "audio buffer pool", megabytes(pool));
  for (const CMemoryPart& part : parts) {
    std::printf("  %-34s %10.2f %10.2f\n", part.name.c_str(), megabytes(part.own),
                megabytes(part.standby));
    counted += part.own + part.standby;
  }
  std::printf("  %-34s %10.2f\n", "the rest", megabytes(total > counted ? total - counted : 0));
}

void printMemory(const CMemoryReport& report) {
  if (report.stereo.empty() || report.mono.empty()) {
    std::printf("instance memory: not measured (no heap statistics on this platform)\n");
    return;
  }
  std::printf("\nheap held by one instance at 48 kHz (MiB):\n");
  std::printf("  %-34s %10s %10s\n", "", "stereo", "mono");
  for (std::size_t step = 0; step < report.stereo.size(); ++step) {
    std::printf("  %-34s %10.2f %10.2f\n", report.stereo[step].label,
                megabytes(report.stereo[step].bytes), megabytes(report.mono[step].bytes));
  }
  std::printf("  %-34s %10.2f %10.2f\n", "of which the audio buffer pool",
              megabytes(report.stereoPool), megabytes(report.monoPool));
  const std::size_t stereoTotal = report.stereo.back().bytes;
  const std::size_t monoTotal = report.mono.back().bytes;
  std::printf("  %-34s %10.2f\n", "per extra channel (stereo - mono)",
              megabytes(stereoTotal > monoTotal ? stereoTotal - monoTotal : 0));
  std::printf("  64 stereo instances: %.2f GiB\n", 64.0 * megabytes(stereoTotal) / 1024.0);
  printParts(report.stereoParts, report.stereoPool, stereoTotal);
}

// ---- Report ----

class CChainReporter : public qln::bench::CMedianReporter {
 public:
  explicit CChainReporter(CMemoryReport measured) : memory(std::move(measured)) {}

 protected:
  void printRatios() override {
    for (const std::int32_t block : kHostBlocks) printBlock(block);
    printCallCost();
    printMemory(memory);
  }

 private:
  static std::string chainName(std::int32_t state, std::int32_t block) {
    return "BM_Chain/" + std::to_string(state) + "/" + std::to_string(block);
  }
  static std::string stageName(std::int32_t index, std::int32_t state, std::int32_t block) {
    return "BM_Stage/" + std::to_string(index) + "/" + std::to_string(state) + "/" +
           std::to_string(block);
  }
  // The stage's time in one host block of `block` samples, in ns; 0 for a
  // stage that does not run.
  double stageNanos(std::int32_t index, std::int32_t state, std::int32_t block) const {
    const std::int32_t graphBlock = block < kSubBlock ? block : kSubBlock;
    const std::int32_t calls = (block + kSubBlock - 1) / kSubBlock;
    return calls * medianNanos(stageName(index, state, graphBlock)).value_or(0.0);
  }

  void printBlock(std::int32_t block) const {
    std::printf("\nblocks of %d, stereo 48 kHz, \"Default\": times real time per channel\n", block);
    std::printf("  %-28s", "");
    for (const char* factor : kFactorNames) std::printf(" %21s", factor);
    std::printf("\n  %-28s", "whole chain");
    std::array<std::optional<double>, kLastState> totals{};
    for (std::int32_t state = kFirstState; state <= kLastState; ++state) {
      const auto rate = medianRate(chainName(state, block));
      const auto whole = medianNanos(chainName(state, block));
      totals[static_cast<std::size_t>(state - 1)] = whole;
      if (rate)
        std::printf(" %8.1fx %6.1f ns/smp", *rate / kRate, 1e9 / *rate);
      else
        std::printf(" %21s", "-");
    }
    std::printf("\n  per stage, ns per sample per channel (share of the whole call):\n");
    const double perCall = static_cast<double>(block) * kChannels;
    std::array<double, kLastState> staged{};
    for (std::int32_t index = 0; index < kStageCount; ++index) {
      std::printf("  %-28s", kStages[index].label);
      for (std::int32_t state = kFirstState; state <= kLastState; ++state) {
        const auto slot = static_cast<std::size_t>(state - 1);
        const double spent = stageNanos(index, state, block);
        staged[slot] += spent;
        if (spent <= 0.0 || !totals[slot]) {
          std::printf(" %21s", "-");
          continue;
        }
        std::printf(" %8.2f ns (%5.1f%%)", spent / perCall, 100.0 * spent / *totals[slot]);
      }
      std::printf("\n");
    }
    std::printf("  %-28s", "graph + wrapper, per call");
    for (std::int32_t state = kFirstState; state <= kLastState; ++state) {
      const auto slot = static_cast<std::size_t>(state - 1);
      if (!totals[slot]) {
        std::printf(" %21s", "-");
        continue;
      }
      const double rest = *totals[slot] - staged[slot];
      std::printf(" %8.2f us (%5.1f%%)", rest / 1e3, 100.0 * rest / *totals[slot]);
    }
    std::printf("\n");
  }

  // The fixed cost of one call: a call of the shortest block less its
  // samples at the per-sample cost of the longest, whose calls it hardly
  // weighs on; in processor time, which a loaded machine disturbs less than
  // the wall clock.
  void printCallCost() const {
    constexpr std::int32_t kShortest = kHostBlocks.front();
    constexpr std::int32_t kLongest = kHostBlocks.back();
    std::printf(
        "\nfixed cost per call, processor time (%d-sample call less %d samples at the %d-block "
        "rate):\n ",
        kShortest, kShortest, kLongest);
    for (std::int32_t state = kFirstState; state <= kLastState; ++state) {
      const auto shortCall = medianCpuNanos(chainName(state, kShortest));
      const auto longCall = medianCpuNanos(chainName(state, kLongest));
      std::printf(" %s:", kFactorNames[state - 1]);
      if (!shortCall || !longCall) {
        std::printf(" -");
        continue;
      }
      const double perSample = *longCall / kLongest;
      std::printf(" %.2f us", (*shortCall - kShortest * perSample) / 1e3);
    }
    std::printf("\n");
  }

  CMemoryReport memory;
};

}  // namespace

int main(int argc, char** argv) {
  qln::bench::startApplication();
  // First, before any benchmark warms the pooled allocator up.
  CMemoryReport memory;
  std::vector<std::unique_ptr<CBenchWrapper>> measured;
  memory.stereo = measureInstance(kChannels, measured, memory.stereoPool);
  memory.mono = measureInstance(1, measured, memory.monoPool);
  // Last: the copies it makes and drops must not feed the instances above.
  if (!measured.empty()) memory.stereoParts = measureParts(*measured.front());
  measured.clear();
  registerBenchmarks();
  benchmark::Initialize(&argc, argv);
  CChainReporter reporter(std::move(memory));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

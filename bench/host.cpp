// The whole host program as a user runs it: `emberline-host render` of a
// one-minute stereo 48 kHz file (process start, module load, render, file
// write) at 1X and 2X, reported in times real time, beside copying the same
// file with libsndfile in this process, measured in the same run.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/CMedianReporter.h"

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr double kSeconds = 60.0;
// 48000 × 60 gives 2,880,000 frames, which each benchmark counts as items per iteration, so items
// per second divided by kRate reads as times real time.
constexpr sf_count_t kFrames = static_cast<sf_count_t>(kRate * kSeconds);

std::filesystem::path folder() {
  // The folder is made once, on the first call, and every later call returns the same path;
  // create_directories does not fail when the folder already exists.
  static const std::filesystem::path made = [] {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "qln-bench-host";
    std::filesystem::create_directories(path);
    return path;
  }();
  return made;
}

// A one-minute 24-bit stereo WAV of two tones, written once.
std::string inputFile() {
  // The file is written on the first call only; if sf_open fails the exception leaves the static
  // uninitialised, so the next call tries again.
  static const std::string path = [] {
    const std::string name = (folder() / "minute.wav").string();
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(name.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + name);
    std::vector<float> frames(static_cast<std::size_t>(kFrames) * kChannels);
    for (sf_count_t n = 0; n < kFrames; ++n) {
      // Frames are interleaved: index n*2 is the left channel and n*2+1 the right, which relies on
      // kChannels being 2.
      frames[static_cast<std::size_t>(n) * 2] = 0.4f * std::sin(0.0131f * static_cast<float>(n));
      frames[static_cast<std::size_t>(n) * 2 + 1] =
          0.3f * std::sin(0.0411f * static_cast<float>(n));
    }
    sf_writef_float(file, frames.data(), kFrames);
    sf_close(file);
    return name;
  }();
  return path;
}

// Argument: the "oversampling" state, 1 ("1X") or 2 ("2X").
void BM_HostRender(benchmark::State& state) {
  const std::string output = (folder() / "rendered.wav").string();
  // Both paths are quoted so folders with spaces still work, and range 1 selects "1X" while any
  // other value selects "2X".
  const std::string command =
      std::string("\"") + EMBERLINE_HOST_PATH + "\" render \"" + inputFile() + "\" \"" + output +
      "\" --set Oversmp=" + (state.range(0) == 1 ? "1X" : "2X") + " > /dev/null 2>&1";
  for (auto _ : state) {
    // A nonzero exit status from the child process marks the run as failed rather than reporting a
    // time for it.
    if (std::system(command.c_str()) != 0) state.SkipWithError("emberline-host failed");
  }
  // Trace: a render of 2 s gives 2,880,000 / 2 = 1,440,000 items/s, and 1,440,000 / 48000 prints
  // 30.0 times real time.
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_FileCopyBaseline(benchmark::State& state) {
  const std::string input = inputFile();
  const std::string output = (folder() / "copied.wav").string();
  std::vector<float> frames(static_cast<std::size_t>(kFrames) * kChannels);
  for (auto _ : state) {
    SF_INFO info{};
    SNDFILE* in = sf_open(input.c_str(), SFM_READ, &info);
    sf_readf_float(in, frames.data(), kFrames);
    sf_close(in);
    SNDFILE* out = sf_open(output.c_str(), SFM_WRITE, &info);
    sf_writef_float(out, frames.data(), kFrames);
    sf_close(out);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

using qln::bench::kRepetitions;
// One iteration per repetition, since each iteration is a whole file copy or a whole process;
// wall-clock time is used because the render runs in a child process.
BENCHMARK(BM_FileCopyBaseline)
    ->Iterations(1)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HostRender)
    ->DenseRange(1, 2)
    ->Iterations(1)
    ->UseRealTime()
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

class RealTimeReporter : public qln::bench::CMedianReporter {
 protected:
  void printRatios() override {
    // Names carry the "/iterations:1/real_time" suffix the registrations above add.
    const auto copy = medianRate("BM_FileCopyBaseline/iterations:1/real_time");
    for (const char* factor : {"1", "2"}) {
      const auto rate =
          medianRate(std::string("BM_HostRender/") + factor + "/iterations:1/real_time");
      if (!rate) continue;
      std::printf("emberline-host render at %sX: %.1f times real time (one minute, stereo %d Hz)",
                  factor, *rate / kRate, kRate);
      // copy rate over host rate is how many times longer the render takes; 28.8M items/s against
      // 1.44M prints 20.0x.
      if (copy) std::printf(", %.1fx the time of a libsndfile copy", *copy / *rate);
      std::printf("\n");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  return qln::bench::runBenchmarks<RealTimeReporter>(argc, argv);
}

#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessGraph.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CInstanceRoot.h"
#include "support/EmberlineApp.h"
#include "support/EmberlineAppFixture.h"
#include "support/GraphSetup.h"

namespace qln::test {

// The shipped chain as the wrapper builds it: the plug-in template
// instantiated, "shared::audio.modMain" as "plugin.modMain" feeding
// "shared::audio.modOutput", prepared for stereo at `rate`.
class ChainFixture : public EmberlineAppFixture {
 protected:
  static constexpr double kHostRate = 44100.0;
  static constexpr std::int32_t kChannels = 2;

  ChainFixture() {
    if (initError) throw std::runtime_error(initError->message());
    check(instantiateEmberlinePlugin(root, plugin));
    collector = pluginCollector(*plugin);
    if (!collector) throw std::runtime_error("no parameter collector");
  }
  ~ChainFixture() override { graph.reset(); }

  // With `groups`, one channel per entry, in that parameter group.
  void makeChain(std::int32_t maxBlock = 512, double rate = kHostRate,
                 const std::vector<std::int32_t>& groups = {}) {
    graph = std::make_unique<CAudioProcessGraph>(
        *collector, std::vector<CAudioParamCollector::CRemap>{{"plugin", "audio"}});
    check(
        graph->init(*CObject::sharedRoot()->findObject("shared::audio.modMain"), "plugin.modMain"));
    check(graph->initOutput(*CObject::sharedRoot()->findObject("shared::audio.modOutput"),
                            "plugin.modOutput"));
    if (!groups.empty()) graph->setChannelGroups(groups);
    channels = groups.empty() ? kChannels : static_cast<std::int32_t>(groups.size());
    check(graph->prepare(rate, maxBlock, channels));
  }
  CAudioProcess& main() { return dynamic_cast<CAudioProcess&>(*graph->mainProcess()); }
  CAudioProcess& composite(const std::string& name) {
    return dynamic_cast<CAudioProcess&>(*main().findProcess(name));
  }
  std::string childName(const CAudioProcess& parent, std::int32_t index) const {
    return index == CAudioProcess::kEnclosing ? "*" : std::string(parent.child(index).name());
  }
  std::vector<std::string> sequenceNames(const CAudioProcess& parent) const {
    std::vector<std::string> names;
    for (std::int32_t index : parent.sequence()) names.push_back(childName(parent, index));
    return names;
  }

  CAudioParam& param(const std::string& path) {
    CAudioParam* found = collector->existingParam("plugin.modMain." + path);
    if (!found) throw std::runtime_error("no parameter " + path);
    return *found;
  }
  // Sets a value in display units (dB for gains) at group 0.
  void setDisplay(const std::string& path, double value, std::int32_t element = 0) {
    CAudioParam& target = param(path);
    const CAudioParamInfo& info = *target.info();
    const std::size_t at =
        std::min<std::size_t>(static_cast<std::size_t>(element), info.elements.size() - 1);
    const CAudioParamConverter& converter = *info.elements[at].converter;
    const double real =
        converter.normToValue(info, element, converter.plainToNorm(info, element, value));
    check(target.setValue(0, element, real, nullptr));
  }
  void set(const std::string& path, double value, std::int32_t element = 0) {
    check(param(path).setValue(0, element, value, nullptr));
  }

  // Runs the same signal into every channel; returns channel 0. With `tap`,
  // also collects channel 0 of that process's output 0 into `tapped`, block
  // by block (a process at the host rate).
  std::vector<double> run(const std::vector<double>& input, std::int32_t block = 512,
                          const CAudioProcessBase* tap = nullptr,
                          std::vector<double>* tapped = nullptr) {
    const std::vector<std::vector<double>> inputs(static_cast<std::size_t>(channels), input);
    return runChannels(inputs, block, tap, tapped).front();
  }
  // One signal per channel, all of the same length; returns every channel.
  std::vector<std::vector<double>> runChannels(const std::vector<std::vector<double>>& inputs,
                                               std::int32_t block = 512,
                                               const CAudioProcessBase* tap = nullptr,
                                               std::vector<double>* tapped = nullptr) {
    return runInBlocks(*graph, inputs, block, [&](std::int32_t count) {
      if (!tap) return;
      const double* seen = tap->output(0, 0).data();
      tapped->insert(tapped->end(), seen, seen + count);
    });
  }
  // Runs silence until a switch of structure has crossfaded to its new lane.
  void settle() {
    const std::vector<double> quiet(512, 0.0);
    run(quiet);
    for (int guard = 0; main().isRestructuring() && guard < 1000; ++guard) run(quiet);
  }

  static std::vector<double> sine(double frequency, double amplitude, std::size_t length,
                                  double rate = kHostRate) {
    std::vector<double> made(length);
    for (std::size_t n = 0; n < length; ++n) {
      made[n] = amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(n) / rate);
    }
    return made;
  }
  // The amplitude at `frequency` over the last `length` samples (a direct
  // DFT; exact for whole periods).
  static double amplitudeAt(const std::vector<double>& signal, std::size_t length, double frequency,
                            double rate = kHostRate) {
    const std::size_t first = signal.size() - length;
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < length; ++n) {
      const double angle = -2.0 * std::numbers::pi * frequency * double(n) / rate;
      sum += signal[first + n] * std::complex<double>(std::cos(angle), std::sin(angle));
    }
    return 2.0 * std::abs(sum) / static_cast<double>(length);
  }

  std::unique_ptr<CInstanceRoot> root;
  CObject* plugin = nullptr;
  CAudioParamCollector* collector = nullptr;
  std::unique_ptr<CAudioProcessGraph> graph;
  std::int32_t channels = kChannels;
};

}  // namespace qln::test

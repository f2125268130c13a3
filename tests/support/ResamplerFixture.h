/*
 * Starts the application, instantiates the plugin and finds its parameter collector, then lets
 * each test define one composite, build it into a prepared graph and feed samples through it.
 * makeGraph must run before top, resamplerNamed, set, run or runTop, because they all use the
 * graph and name it stores. run drives the whole graph at one rate. runTopPorts drives the top
 * process directly and sizes each block's output from its rate shift. sine, amplitudeAt and
 * decibels measure the results.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessGraph.h"
#include "Audio/Processes/CModResampler.h"
#include "Core/CDataNode.h"
#include "Core/CInstanceRoot.h"
#include "support/EmberlineApp.h"
#include "support/EmberlineAppFixture.h"
#include "support/GraphSetup.h"
#include "support/ResamplerDefinitions.h"

namespace qln::test {

// The product's resampler stages, driven by test composites
// (ResamplerDefinitions.h) built under the started application's shared
// "audio" and instantiated as "plugin.<name>".
class ResamplerFixture : public EmberlineAppFixture {
 protected:
  static constexpr double kHostRate = 44100.0;

  ResamplerFixture() {
    // A start-up error from the base fixture aborts construction, so no test runs against a
    // half-started application.
    if (initError) throw std::runtime_error(initError->message());
    check(instantiateEmberlinePlugin(root, plugin));
    collector = pluginCollector(*plugin);
    if (!collector) throw std::runtime_error("no parameter collector");
  }
  ~ResamplerFixture() override { graph.reset(); }

  // Defines "audio.<name>" and instantiates it as "plugin.<name>", prepared.
  CAudioProcessGraph& makeGraph(const CDataNode& definition, std::int32_t maxBlock,
                                double rate = kHostRate, std::int32_t channels = 1) {
    // Each call replaces the stored graph and name, so the helpers always address the graph made
    // last.
    CObject* audio = CObject::sharedRoot()->findObject("shared::audio");
    CObject* made = nullptr;
    check(audio->createChild(definition, &made));
    check(made->initialize());
    graph = makePreparedGraph(*collector, *made, "plugin." + definition.name(), rate, maxBlock,
                              channels);
    name = definition.name();
    return *graph;
  }
  CAudioProcess& top() { return dynamic_cast<CAudioProcess&>(*graph->mainProcess()); }
  CModResampler& resamplerNamed(const std::string& child) {
    return dynamic_cast<CModResampler&>(*top().findProcess(child));
  }
  void set(const std::string& param, double value) {
    // Parameters are found by full instance path: after makeGraph(roundTrip("rt", "0"), ...),
    // set("oversampling", 2) resolves "plugin.rt.oversampling" and writes group 0, element 0.
    CAudioParam* found = collector->existingParam("plugin." + name + "." + param);
    if (!found) throw std::runtime_error("no parameter " + param);
    check(found->setValue(0, 0, value, nullptr));
  }

  // Runs one channel through the graph in blocks of `block` samples.
  std::vector<double> run(const std::vector<double>& input, std::int32_t block) {
    return runInBlocks(*graph, input, block);
  }
  // Runs the top process itself, whose output may run at another rate than
  // its input: returns every sample of output port `port`.
  std::vector<double> runTop(const std::vector<double>& input, std::int32_t block,
                             std::int32_t port = 0) {
    // Collects port + 1 ports so that the requested port exists, then returns only that one.
    std::vector<std::vector<double>> ports = runTopPorts(input, block, port + 1);
    return ports[static_cast<std::size_t>(port)];
  }
  std::vector<std::vector<double>> runTopPorts(const std::vector<double>& input, std::int32_t block,
                                               std::int32_t portCount) {
    std::vector<std::vector<double>> output(static_cast<std::size_t>(portCount));
    CAudioProcess& process = top();
    // The last block may be shorter: 1000 samples in blocks of 256 run as 256, 256, 256 and 232.
    for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(block)) {
      const auto count = static_cast<std::int32_t>(
          std::min<std::size_t>(static_cast<std::size_t>(block), input.size() - at));
      CAudioBufferRef entry = graph->context().bufferPool().acquire(count);
      std::copy(input.begin() + static_cast<std::ptrdiff_t>(at),
                input.begin() + static_cast<std::ptrdiff_t>(at) + count, entry.data());
      // Each block's buffer goes to input port 0, channel 0, and is reset after processing, so the
      // process holds no input between blocks.
      process.input(0, 0) = std::move(entry);
      process.process(count);
      process.input(0, 0).reset();
      // A positive rate shift multiplies the block length by 2^shift and a negative one divides
      // it. A block of 256 gives 1024 samples with shift 2 and 128 with shift -1. The division
      // truncates, so 5 samples with shift -1 give 2.
      const std::int32_t produced = count * (1 << std::max(process.rateShift(), 0)) /
                                    (1 << std::max(-process.rateShift(), 0));
      for (std::int32_t port = 0; port < portCount; ++port) {
        const double* samples = process.output(port, 0).data();
        std::vector<double>& into = output[static_cast<std::size_t>(port)];
        // A port with no buffer is counted as silence, which keeps every port's output the same
        // length.
        if (samples) {
          into.insert(into.end(), samples, samples + produced);
        } else {
          into.insert(into.end(), static_cast<std::size_t>(produced), 0.0);
        }
      }
    }
    return output;
  }

  // A sine of `frequency` Hz at `rate`, amplitude 1.
  static std::vector<double> sine(double frequency, double rate, std::size_t length) {
    std::vector<double> made(length);
    for (std::size_t n = 0; n < length; ++n) {
      made[n] = std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n) / rate);
    }
    return made;
  }
  // The amplitude of the component at bin `bin` of the last `length` samples
  // (a direct DFT; exact for a sine with a whole number of periods in them).
  static double amplitudeAt(const std::vector<double>& signal, std::size_t length,
                            std::size_t bin) {
    // length must not exceed the signal's size; the last length samples are analysed.
    const std::size_t first = signal.size() - length;
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < length; ++n) {
      // bin * n is reduced modulo length before scaling, which keeps the angle within one turn.
      const double angle = -2.0 * std::numbers::pi * static_cast<double>(bin * n % length) /
                           static_cast<double>(length);
      sum += signal[first + n] * std::complex<double>(std::cos(angle), std::sin(angle));
    }
    // Doubling the magnitude and dividing by length gives the peak amplitude: a unit sine with
    // whole periods in the window yields 1.
    return 2.0 * std::abs(sum) / static_cast<double>(length);
  }
  // A ratio of 0.5 gives about -6.02 dB, and a zero ratio gives minus infinity.
  static double decibels(double ratio) { return 20.0 * std::log10(ratio); }

  std::unique_ptr<CInstanceRoot> root;
  CObject* plugin = nullptr;
  CAudioParamCollector* collector = nullptr;
  std::unique_ptr<CAudioProcessGraph> graph;
  std::string name;
};

}  // namespace qln::test

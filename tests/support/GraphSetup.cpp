/*
 * Helpers shared by graph tests. check turns framework errors into exceptions, node builds
 * definition nodes from attribute maps, makePreparedGraph initialises and prepares a graph, and
 * runInBlocks feeds per-channel signals through a graph in fixed-size blocks and collects its
 * output.
 */
#include "support/GraphSetup.h"

#include <algorithm>
#include <stdexcept>

#include "Audio/CAudioParamCollector.h"
#include "Core/CObject.h"

namespace qln::test {

void check(CErrorPtr error) {
  // A null error means success and returns silently.
  if (error) throw std::runtime_error(error->message());
}

CDataNode node(const char* tag, const std::string& name, const CAttrs& attrs) {
  CDataNode made(tag, name);
  // std::map iterates in key order, so the attributes are set sorted by name.
  for (const auto& [attr, value] : attrs) made.attr(attr, value);
  return made;
}

std::unique_ptr<CAudioProcessGraph> makePreparedGraph(CAudioParamCollector& collector,
                                                      CObject& definition, const std::string& path,
                                                      double rate, std::int32_t maxBlock,
                                                      std::int32_t channels) {
  // The single remap maps "plugin" to "audio", as the product's instances do.
  auto made = std::make_unique<CAudioProcessGraph>(
      collector, std::vector<CAudioParamCollector::CRemap>{{"plugin", "audio"}});
  // Init comes before prepare. If either step fails, the exception frees the half-made graph held
  // by `made`.
  check(made->init(definition, path));
  check(made->prepare(rate, maxBlock, channels));
  return made;
}

std::vector<std::vector<double>> runInBlocks(
    CAudioProcessGraph& graph, const std::vector<std::vector<double>>& inputs, std::int32_t block,
    const std::function<void(std::int32_t count)>& afterBlock) {
  // Every channel is taken to be as long as the first, and `inputs` must not be empty, because
  // front() is read.
  const std::size_t length = inputs.front().size();
  std::vector<std::vector<double>> outputs(inputs.size(), std::vector<double>(length));
  std::vector<const double*> in(inputs.size());
  std::vector<double*> out(inputs.size());
  for (std::size_t at = 0; at < length; at += static_cast<std::size_t>(block)) {
    // The last block may be short: a length of 150 with blocks of 64 gives 64, 64 and 22.
    const auto count = static_cast<std::int32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(block), length - at));
    for (std::size_t channel = 0; channel < inputs.size(); ++channel) {
      // Pointers into each channel at the block's offset, so the graph reads the inputs and writes
      // into `outputs` in place.
      in[channel] = inputs[channel].data() + at;
      out[channel] = outputs[channel].data() + at;
    }
    graph.process(in.data(), out.data(), count);
    if (afterBlock) afterBlock(count);
  }
  return outputs;
}

std::vector<double> runInBlocks(CAudioProcessGraph& graph, const std::vector<double>& input,
                                std::int32_t block) {
  // Wraps the single signal as one channel and returns that channel's output.
  return runInBlocks(graph, std::vector<std::vector<double>>{input}, block).front();
}

}  // namespace qln::test

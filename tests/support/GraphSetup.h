#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioProcessGraph.h"
#include "Core/CDataNode.h"
#include "Core/CError.h"

namespace qln {
class CAudioParamCollector;
class CObject;
}  // namespace qln

namespace qln::test {

// Attribute name to value, as a definition node carries them.
using CAttrs = std::map<std::string, std::string>;

// Throws the error's message: set-up that cannot go on without the step
// (fixtures, benchmark worlds) stops there with the framework's own text.
void check(CErrorPtr error);

// A definition node `tag` named `name` with `attrs`.
CDataNode node(const char* tag, const std::string& name, const CAttrs& attrs = {});

// A graph of the process definition `definition` instantiated as `path`
// ("plugin" remapped to "audio", as the product's instances do), prepared
// for `channels` channels at `rate` in blocks of at most `maxBlock`.
std::unique_ptr<CAudioProcessGraph> makePreparedGraph(CAudioParamCollector& collector,
                                                      CObject& definition, const std::string& path,
                                                      double rate, std::int32_t maxBlock,
                                                      std::int32_t channels);

// Runs one signal per channel, all of one length, through `graph` in blocks
// of `block` samples; `afterBlock`, when given, sees each block's length once
// the graph has run it. Returns every channel.
std::vector<std::vector<double>> runInBlocks(
    CAudioProcessGraph& graph, const std::vector<std::vector<double>>& inputs, std::int32_t block,
    const std::function<void(std::int32_t count)>& afterBlock = {});
// The same for one channel.
std::vector<double> runInBlocks(CAudioProcessGraph& graph, const std::vector<double>& input,
                                std::int32_t block);

}  // namespace qln::test

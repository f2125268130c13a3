/*
 * Keeps the state that all processes of one graph share and turns a process-relative parameter
 * name into the instance path the collector looks up. paramPath() resolves the name against the
 * process path, then walks up the parents, letting the remap children of each definition redirect
 * it. findParam() passes that path to the collector together with the remap pairs. prepare() sizes
 * the buffer pool and the silence block and stores the setup.
 */
#include "Audio/CAudioProcessContext.h"

#include <algorithm>

#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"

namespace qln {

CAudioProcessContext::CAudioProcessContext(CAudioParamCollector& collectorOfParams,
                                           std::vector<CAudioParamCollector::CRemap> remapPairs)
    : paramCollector(&collectorOfParams), remapList(std::move(remapPairs)) {}

std::string CAudioProcessContext::paramPath(const CAudioProcessBase& process,
                                            std::string_view name) {
  std::string path = CAudioParamRemapDef::resolve(process.path(), name);
  // Levels run innermost to outermost, and each level compares against the path as any inner level
  // left it, so redirects chain.
  for (const CAudioProcessBase* level = &process; level; level = level->parent()) {
    bool redirected = false;
    for (const CObjectPtr& child : level->definition().children()) {
      const auto* remap = dynamic_cast<const CAudioParamRemapDef*>(child.get());
      if (!remap) continue;
      for (const CAudioParamRemapDef::CPair& pair : remap->pairs()) {
        if (CAudioParamRemapDef::origPath(level->path(), pair) == path) {
          path = CAudioParamRemapDef::standInPath(level->path(), pair);
          redirected = true;
          break;
        }
      }
      // At most one pair per level applies; the first match ends the scan of this level's remaps.
      if (redirected) break;
    }
  }
  return path;
}

CErrorPtr CAudioProcessContext::findParam(const CAudioProcessBase& process, std::string_view name,
                                          CAudioParam*& found) const {
  QLN_TRY(paramCollector->findParam(paramPath(process, name), remapList, found));
  return nullptr;
}

void CAudioProcessContext::addRemap(CAudioParamCollector::CRemap remap) {
  for (const CAudioParamCollector::CRemap& held : remapList) {
    // Duplicates are found by a linear scan comparing both `from` and `to`.
    if (held.from == remap.from && held.to == remap.to) return;
  }
  remapList.push_back(std::move(remap));
}

std::int32_t CAudioProcessContext::channelGroup(std::int32_t channel) const noexcept {
  // Negative channels and channels past the list read group 0.
  if (channel < 0 || channel >= static_cast<std::int32_t>(groups.size())) return 0;
  return groups[static_cast<std::size_t>(channel)];
}

void CAudioProcessContext::setChannelGroups(std::span<const std::int32_t> channelGroups) {
  groups.assign(channelGroups.begin(), channelGroups.end());
}

CErrorPtr CAudioProcessContext::prepare(const CAudioProcessSetup& setup, std::int32_t longestBlock,
                                        std::int32_t bufferCount) {
  // If the pool fails, the silence block and the stored setup keep their earlier values.
  QLN_TRY(pool.prepare(longestBlock, bufferCount));
  // At least one sample, so silence() has a valid block even when longestBlock is 0 or negative.
  zeros.assign(static_cast<std::size_t>(std::max(longestBlock, 1)), 0.0);
  current = setup;
  return nullptr;
}

}  // namespace qln

#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioParamCollector.h"
#include "Core/CError.h"

namespace qln {

class CAudioParam;
class CAudioProcessBase;

// The processing set-up every process of a graph sees: sample rate, longest
// block and channel count.
struct CAudioProcessSetup {
  double sampleRate = 1.0;
  std::int32_t maxBlock = 1;
  std::int32_t channelCount = 1;
};

// What the processes of one graph share: the parameter collector with the
// remap pairs that lead from instance paths to the definitions ("plugin" to
// "audio", so the parameter named "x" by the definition "audio.modMain" is
// the live parameter "plugin.modMain.x"), the buffer pool with a block of
// silence, and the channel groups. Owned by the graph; outlives its
// processes.
class CAudioProcessContext {
 public:
  CAudioProcessContext(CAudioParamCollector& collectorOfParams,
                       std::vector<CAudioParamCollector::CRemap> remapPairs);
  CAudioProcessContext(const CAudioProcessContext&) = delete;
  CAudioProcessContext& operator=(const CAudioProcessContext&) = delete;

  CAudioParamCollector& collector() const { return *paramCollector; }
  std::span<const CAudioParamCollector::CRemap> remaps() const { return remapList; }

  // The live parameter `name` as `process` names it: `name` is relative to
  // the process ("^" steps up one level), then the "audio:param-remap"
  // children of the process's definition and of each enclosing definition,
  // innermost first, may redirect it (the first matching pair of each
  // definition applies); the collector finds or creates the result.
  // [host main thread]
  CErrorPtr findParam(const CAudioProcessBase& process, std::string_view name,
                      CAudioParam*& found) const;
  // The instance path that findParam resolves `name` to.
  static std::string paramPath(const CAudioProcessBase& process, std::string_view name);

  // Adds a remap pair for the parameters of processes that a composite makes
  // from shared definitions (a resampler's stages); a pair already held is
  // not added again. [host main thread]
  void addRemap(CAudioParamCollector::CRemap remap);

  // While set, the processes made are standby copies of others at the same
  // paths: composites among them leave the parameter filters their
  // definitions declare to the copies made first. [host main thread]
  void setMakingStandby(bool making) { makingStandby = making; }
  bool isMakingStandby() const { return makingStandby; }

  // The parameter group that channel `channel` reads; 0 for channels
  // without an entry. [any thread]
  std::int32_t channelGroup(std::int32_t channel) const noexcept;
  // One group per channel. [host main thread], followed by prepare.
  void setChannelGroups(std::span<const std::int32_t> groups);

  // Takes the setup and makes `bufferCount` buffers of `longestBlock`
  // samples free (the host's longest block at the fastest rate inside), and
  // the silence block as long. [host main thread]
  CErrorPtr prepare(const CAudioProcessSetup& setup, std::int32_t longestBlock,
                    std::int32_t bufferCount);
  const CAudioProcessSetup& setup() const { return current; }
  CAudioBufferPool& bufferPool() { return pool; }
  // longestBlock zeros, never written. [audio thread]
  const double* silence() const noexcept { return zeros.data(); }

 private:
  CAudioParamCollector* paramCollector;
  std::vector<CAudioParamCollector::CRemap> remapList;
  std::vector<std::int32_t> groups;
  CAudioProcessSetup current;
  bool makingStandby = false;
  CAudioBufferPool pool;
  std::vector<double> zeros;
};

}  // namespace qln

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qln {

class CAudioParamStorage;

// The values of a live parameter as the audio thread reads them: a copy of
// the storage in atomics, republished by every change while the writer holds
// the parameter's lock. Reads take no lock and never allocate; a reader sees
// each value either before or after a change, never torn.
//
// When a change outgrows the current block, a larger block is published and
// the old one is kept until the parameter ends, so a reader that still holds
// it reads valid (if stale) memory; blocks grow by doubling, so few are made.
class CAudioParamValues {
 public:
  CAudioParamValues();
  ~CAudioParamValues();
  CAudioParamValues(const CAudioParamValues&) = delete;
  CAudioParamValues& operator=(const CAudioParamValues&) = delete;

  // Copies the storage. [writer, under the parameter's lock]
  void publish(const CAudioParamStorage& storage);

  // Value `index` of (group, element); a missing element reads default
  // element `element`, or default element 0; 0.0 when there is none.
  // [any thread, the audio thread included]
  double value(std::int32_t group, std::int32_t element, std::int32_t index) const;
  // [any thread]
  std::int32_t groupCount() const;
  std::int32_t elementCount(std::int32_t group) const;
  // Incremented by every publish, so a reader can tell that something changed.
  std::uint64_t revision() const { return revisionCounter.load(std::memory_order_acquire); }

 private:
  struct CBlock;
  CBlock* blockFor(const CAudioParamStorage& storage);

  std::atomic<CBlock*> current{nullptr};
  // Every block made, the current one last; touched by writers only.
  std::vector<std::unique_ptr<CBlock>> blocks;
  std::atomic<std::uint64_t> revisionCounter{0};
};

}  // namespace qln

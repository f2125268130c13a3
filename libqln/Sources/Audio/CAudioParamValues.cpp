/*
 * Mirrors a parameter's storage into blocks of atomics so readers need no lock. publish picks a
 * block that fits the storage, or makes a larger one, and stores every value relaxed. It then
 * release-stores the per-group counts, the default count, the group count and finally the block
 * pointer. Readers acquire the pointer and the counts before loading values. Each group owns a
 * fixed slot of groupStride values, so an element is found by arithmetic alone. Blocks stay owned
 * by the blocks vector, so a pointer a reader loaded keeps pointing at live memory.
 */
#include "Audio/CAudioParamValues.h"

#include <algorithm>

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamStorage.h"

namespace qln {

struct CAudioParamValues::CBlock {
  // Capacities are fixed here: groups times valuesPerGroup atomics for the values, one count per
  // group and defaultValues atomics for the defaults. The atomic counts say how much of each
  // region is live.
  CBlock(std::int32_t size, std::int32_t groups, std::int32_t valuesPerGroup,
         std::int32_t defaultValues)
      : elementSize(size),
        groupCapacity(groups),
        groupStride(valuesPerGroup),
        defaultCapacity(defaultValues),
        values(std::make_unique<std::atomic<double>[]>(static_cast<std::size_t>(groups) *
                                                       static_cast<std::size_t>(valuesPerGroup))),
        counts(std::make_unique<std::atomic<std::int32_t>[]>(static_cast<std::size_t>(groups))),
        defaults(std::make_unique<std::atomic<double>[]>(static_cast<std::size_t>(defaultValues))) {
  }

  // A block is reused only if the element size matches and every group and the defaults fit; e.g.
  // a stride of 8 with element size 2 holds up to 4 elements per group.
  bool fits(const CAudioParamStorage& storage) const {
    if (storage.elementSize() != elementSize || storage.groupCount() > groupCapacity) return false;
    if (storage.defaultElementCount() * elementSize > defaultCapacity) return false;
    for (std::int32_t g = 0; g < storage.groupCount(); ++g) {
      if (storage.elementCount(g) * elementSize > groupStride) return false;
    }
    return true;
  }

  const std::int32_t elementSize;
  const std::int32_t groupCapacity;
  const std::int32_t groupStride;
  const std::int32_t defaultCapacity;
  std::unique_ptr<std::atomic<double>[]> values;
  std::unique_ptr<std::atomic<std::int32_t>[]> counts;
  std::unique_ptr<std::atomic<double>[]> defaults;
  std::atomic<std::int32_t> groupCount{0};
  std::atomic<std::int32_t> defaultCount{0};
};

CAudioParamValues::CAudioParamValues() = default;
CAudioParamValues::~CAudioParamValues() = default;

CAudioParamValues::CBlock* CAudioParamValues::blockFor(const CAudioParamStorage& storage) {
  // A relaxed load is enough, since only the writer, under the parameter's lock, stores current.
  CBlock* block = current.load(std::memory_order_relaxed);
  if (block && block->fits(storage)) return block;
  // Growth starts from the old capacities (or one group, and one element per group and for the
  // defaults) and doubles each until it fits. E.g. a stride of 4 with element size 2 and a
  // 5-element group needing 10 values goes 4, 8, 16.
  std::int32_t groups = block ? block->groupCapacity : 1;
  std::int32_t stride = block ? block->groupStride : storage.elementSize();
  std::int32_t defaults = block ? block->defaultCapacity : storage.elementSize();
  while (groups < storage.groupCount()) groups *= 2;
  for (std::int32_t g = 0; g < storage.groupCount(); ++g) {
    while (stride < storage.elementCount(g) * storage.elementSize()) stride *= 2;
  }
  while (defaults < storage.defaultElementCount() * storage.elementSize()) defaults *= 2;
  // The new block is not yet current; publish fills it before storing the pointer.
  blocks.push_back(std::make_unique<CBlock>(storage.elementSize(), groups, stride, defaults));
  return blocks.back().get();
}

void CAudioParamValues::publish(const CAudioParamStorage& storage) {
  CBlock* block = blockFor(storage);
  const std::int32_t size = storage.elementSize();
  for (std::int32_t g = 0; g < storage.groupCount(); ++g) {
    const std::int32_t count = storage.elementCount(g);
    const std::size_t base =
        static_cast<std::size_t>(g) * static_cast<std::size_t>(block->groupStride);
    for (std::int32_t v = 0; v < count * size; ++v) {
      // The flat index is split into element and value: with size 3, v = 7 is element 2, value 1.
      block->values[base + static_cast<std::size_t>(v)].store(storage.value(g, v / size, v % size),
                                                              std::memory_order_relaxed);
    }
    // Stored with release after the group's values, so a reader that acquires this count also sees
    // them.
    block->counts[static_cast<std::size_t>(g)].store(count, std::memory_order_release);
  }
  const std::int32_t defaultCount = storage.defaultElementCount();
  for (std::int32_t v = 0; v < defaultCount * size; ++v) {
    // The reserved group reads the storage's default element array.
    block->defaults[static_cast<std::size_t>(v)].store(
        storage.value(CAudioParamChange::kReservedGroup, v / size, v % size),
        std::memory_order_relaxed);
  }
  block->defaultCount.store(defaultCount, std::memory_order_release);
  // Stored after every group's count, so a reader that sees the new group count also sees those
  // counts.
  block->groupCount.store(storage.groupCount(), std::memory_order_release);
  // The pointer goes last, so a reader that acquires a new block finds it already filled.
  current.store(block, std::memory_order_release);
  revisionCounter.fetch_add(1, std::memory_order_acq_rel);
}

double CAudioParamValues::value(std::int32_t group, std::int32_t element,
                                std::int32_t index) const {
  const CBlock* block = current.load(std::memory_order_acquire);
  // No block yet, or an index outside the element, reads 0.0.
  if (!block || index < 0 || index >= block->elementSize) return 0.0;
  const std::int32_t size = block->elementSize;
  if (group >= 0 && group < block->groupCount.load(std::memory_order_acquire) && element >= 0 &&
      element < block->counts[static_cast<std::size_t>(group)].load(std::memory_order_acquire)) {
    const std::size_t at =
        static_cast<std::size_t>(group) * static_cast<std::size_t>(block->groupStride) +
        static_cast<std::size_t>(element * size + index);
    return block->values[at].load(std::memory_order_relaxed);
  }
  const std::int32_t defaultCount = block->defaultCount.load(std::memory_order_acquire);
  if (defaultCount == 0) return 0.0;
  // A missing element (negative or past the count) uses the default element of the same number,
  // else default 0; e.g. with 2 defaults, element 1 reads default 1 and element 5 reads default 0.
  const std::int32_t chosen = element >= 0 && element < defaultCount ? element : 0;
  return block->defaults[static_cast<std::size_t>(chosen * size + index)].load(
      std::memory_order_relaxed);
}

std::int32_t CAudioParamValues::groupCount() const {
  const CBlock* block = current.load(std::memory_order_acquire);
  return block ? block->groupCount.load(std::memory_order_acquire) : 0;
}

std::int32_t CAudioParamValues::elementCount(std::int32_t group) const {
  const CBlock* block = current.load(std::memory_order_acquire);
  // A negative or unpublished group, or no block yet, counts as 0 elements.
  if (!block || group < 0 || group >= block->groupCount.load(std::memory_order_acquire)) return 0;
  return block->counts[static_cast<std::size_t>(group)].load(std::memory_order_acquire);
}

}  // namespace qln

#pragma once

#include <atomic>
#include <cstdint>

namespace qln {

// A lock-free LIFO of free memory blocks (a Treiber stack). The link lives in
// the first 8 bytes of each free block. The head packs the block address with
// a modification tag, so a pop that read a stale head cannot succeed after the
// same block was popped and pushed again by others (the ABA problem).
//
// Requirements: blocks are 16-byte aligned and their addresses fit in 48 bits
// (true for user space on x86-64 and AArch64), and block memory stays mapped
// while the stack lives, because a stale pop may read the link of a block that
// another thread is already using. [any thread]
class CLockFreeStack {
 public:
  constexpr CLockFreeStack() noexcept = default;
  CLockFreeStack(const CLockFreeStack&) = delete;
  CLockFreeStack& operator=(const CLockFreeStack&) = delete;

  void push(void* block) noexcept;
  // Pushes a chain first..last already linked through their first 8 bytes.
  void pushChain(void* first, void* last) noexcept;
  // Null when empty.
  void* pop() noexcept;
  bool empty() const noexcept { return (head.load(std::memory_order_relaxed) & kAddressMask) == 0; }

  static void setLink(void* block, void* next) noexcept;

 private:
  static constexpr unsigned kAlignBits = 4;
  static constexpr unsigned kAddressBits = 48;
  static constexpr unsigned kTagShift = kAddressBits - kAlignBits;
  static constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << kTagShift) - 1;

  static std::uint64_t pack(void* block, std::uint64_t tag) noexcept;
  static void* unpack(std::uint64_t packed) noexcept;
  static std::uint64_t nextTag(std::uint64_t packed) noexcept;
  static void* readLink(const void* block) noexcept;

  std::atomic<std::uint64_t> head{0};
};

}  // namespace qln

#include "Core/CLockFreeStack.h"

#include <cstring>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QLN_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QLN_TSAN 1
#endif

#if defined(QLN_TSAN)
#define QLN_NO_TSAN __attribute__((no_sanitize("thread"), noinline))
#else
#define QLN_NO_TSAN
#endif

namespace qln {

static_assert(sizeof(void*) == 8, "the tagged head needs 64-bit addresses");

std::uint64_t CLockFreeStack::pack(void* block, std::uint64_t tag) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  return (static_cast<std::uint64_t>(address) >> kAlignBits) | (tag << kTagShift);
}

void* CLockFreeStack::unpack(std::uint64_t packed) noexcept {
  return reinterpret_cast<void*>(
      static_cast<std::uintptr_t>((packed & kAddressMask) << kAlignBits));
}

std::uint64_t CLockFreeStack::nextTag(std::uint64_t packed) noexcept {
  return (packed >> kTagShift) + 1;
}

void CLockFreeStack::setLink(void* block, void* next) noexcept {
  std::memcpy(block, &next, sizeof next);
}

// A pop that loses the race reads the link of a block another thread already
// owns and may be writing; the value is then discarded because the tagged
// compare-exchange fails. The read is benign but is hidden from
// ThreadSanitizer, while the compare-exchange that orders real hand-overs
// stays visible to it.
QLN_NO_TSAN void* CLockFreeStack::readLink(const void* block) noexcept {
  void* next;
  std::memcpy(&next, block, sizeof next);
  return next;
}

void CLockFreeStack::push(void* block) noexcept {
  pushChain(block, block);
}

void CLockFreeStack::pushChain(void* first, void* last) noexcept {
  std::uint64_t old = head.load(std::memory_order_relaxed);
  std::uint64_t desired;
  do {
    setLink(last, unpack(old));
    desired = pack(first, nextTag(old));
  } while (!head.compare_exchange_weak(old, desired, std::memory_order_release,
                                       std::memory_order_relaxed));
}

void* CLockFreeStack::pop() noexcept {
  std::uint64_t old = head.load(std::memory_order_acquire);
  while (void* block = unpack(old)) {
    const std::uint64_t desired = pack(readLink(block), nextTag(old));
    if (head.compare_exchange_weak(old, desired, std::memory_order_acquire,
                                   std::memory_order_acquire)) {
      return block;
    }
  }
  return nullptr;
}

}  // namespace qln

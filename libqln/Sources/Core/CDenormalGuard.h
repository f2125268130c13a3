#pragma once

#include <cstdint>

namespace qln {

// Sets the processor's flush-to-zero and denormals-are-zero modes for a
// scope and restores the previous modes when it ends, unless both were set
// already. Subnormal numbers cost orders of magnitude more cycles on x86,
// and decaying filter tails produce them. A no-op where the processor has
// no such modes. [audio thread]
class CDenormalGuard {
 public:
  CDenormalGuard() noexcept;
  ~CDenormalGuard();
  CDenormalGuard(const CDenormalGuard&) = delete;
  CDenormalGuard& operator=(const CDenormalGuard&) = delete;

 private:
  std::uint32_t saved = 0;
  bool restore = false;
};

}  // namespace qln

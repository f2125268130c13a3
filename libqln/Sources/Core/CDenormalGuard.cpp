/*
 * Implements the guard through the SSE control register where the compiler targets SSE2; elsewhere
 * the constructor and destructor do nothing.
 */
#include "Core/CDenormalGuard.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <xmmintrin.h>
#define QLN_HAS_MXCSR 1
#endif

namespace qln {

#ifdef QLN_HAS_MXCSR

namespace {

// MXCSR bits: flush-to-zero (15) and denormals-are-zero (6).
constexpr std::uint32_t kFlushModes = (1u << 15) | (1u << 6);

}  // namespace

CDenormalGuard::CDenormalGuard() noexcept : saved(_mm_getcsr()) {
  // Writes only when at least one of the two modes was off, and the destructor then puts back
  // exactly the saved word.
  restore = (saved & kFlushModes) != kFlushModes;
  if (restore) _mm_setcsr(saved | kFlushModes);
}

CDenormalGuard::~CDenormalGuard() {
  if (restore) _mm_setcsr(saved);
}

#else

CDenormalGuard::CDenormalGuard() noexcept = default;
CDenormalGuard::~CDenormalGuard() = default;

#endif

}  // namespace qln

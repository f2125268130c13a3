#pragma once

#include <cstdint>
#include <span>

namespace qln {

using CScaleOffsetFn = void (*)(const double* x, double* y, double a, double b,
                                std::int32_t n) noexcept;
using CAccumulateFn = void (*)(const double* x, double* y, std::int32_t n) noexcept;

// Sample-wise kernels over buffers of doubles. A portable variant always
// exists; on x86-64 processors with AVX2 and FMA a vectorised one is chosen
// once, on first use. Every variant returns the same doubles as the plain
// loop: scaleOffset rounds a x before it adds b (no fused multiply-add), so a
// render does not depend on the processor it ran on. Buffers need only the
// alignment of a double; x and y are either the same buffer or do not overlap.
class CDSPKernels {
 public:
  // The kernels built for one processor capability.
  struct CVariant {
    const char* name;
    CScaleOffsetFn scaleOffset;
    CAccumulateFn accumulate;
  };

  // y = a x + b over n doubles; x and y may be the same buffer. [any thread]
  static void scaleOffset(const double* x, double* y, double a, double b, std::int32_t n) noexcept;
  // y += x over n doubles. [any thread]
  static void accumulate(const double* x, double* y, std::int32_t n) noexcept;

  // The variants this processor can run, the portable one first; the kernels
  // above use the last. [any thread]
  static std::span<const CVariant> variants();
};

}  // namespace qln

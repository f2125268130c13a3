#pragma once

namespace qln {

// What the processor offers beyond the x86-64 baseline (SSE2), asked once.
// Kernels with processor-specific variants pick theirs from this at start-up
// and keep the choice, so no per-call test runs on the audio path.
// [any thread]
class CCpuFeatures {
 public:
  // AVX2 together with FMA3, the pair the faster kernel variants are built
  // for; false on other processors and architectures.
  static bool hasAvx2Fma();
  // AVX-512 foundation and doubleword/quadword instructions on 512-bit
  // registers whose state the operating system saves, beside AVX2 and FMA3;
  // false elsewhere.
  static bool hasAvx512();
};

}  // namespace qln

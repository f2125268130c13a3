#include "Core/CCpuFeatures.h"

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <intrin.h>
#endif

namespace qln {

namespace {

bool detectAvx2Fma() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
  // CPUID leaf 1 ECX: bit 12 FMA, bit 27 OSXSAVE; leaf 7 EBX bit 5 AVX2;
  // XCR0 bits 1 and 2: the operating system saves the SSE and AVX state.
  constexpr int kFmaBit = 1 << 12;
  constexpr int kOsXsaveBit = 1 << 27;
  constexpr int kAvx2Bit = 1 << 5;
  constexpr unsigned long long kXmmYmmState = 0x6;
  int leaf1[4] = {};
  int leaf7[4] = {};
  __cpuid(leaf1, 1);
  __cpuidex(leaf7, 7, 0);
  const bool osSaves = (leaf1[2] & kOsXsaveBit) && (_xgetbv(0) & kXmmYmmState) == kXmmYmmState;
  return osSaves && (leaf1[2] & kFmaBit) && (leaf7[1] & kAvx2Bit);
#else
  return false;
#endif
}

}  // namespace

bool CCpuFeatures::hasAvx2Fma() {
  static const bool present = detectAvx2Fma();
  return present;
}

}  // namespace qln

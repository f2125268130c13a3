#include "Core/CCpuFeatures.h"

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <intrin.h>
#endif

namespace qln {

namespace {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

// The compiler's run-time library checks the operating system's saved state too.
bool detectAvx2Fma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

bool detectAvx512() {
  return detectAvx2Fma() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}

#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))

// CPUID leaf 1 ECX and leaf 7 EBX bits, and the XCR0 state components the
// operating system must save for each register width.
constexpr int kFmaBit = 1 << 12;
constexpr int kOsXsaveBit = 1 << 27;
constexpr int kAvx2Bit = 1 << 5;
constexpr int kAvx512FBit = 1 << 16;
constexpr int kAvx512DqBit = 1 << 17;
constexpr unsigned long long kXmmYmmState = 0x6;
// Besides XMM and YMM: the opmask registers and both halves of the ZMM state.
constexpr unsigned long long kZmmState = 0xE6;

struct CCpuid {
  int leaf1[4] = {};
  int leaf7[4] = {};
  unsigned long long savedState = 0;
};

CCpuid readCpuid() {
  CCpuid read;
  __cpuid(read.leaf1, 1);
  __cpuidex(read.leaf7, 7, 0);
  if (read.leaf1[2] & kOsXsaveBit) read.savedState = _xgetbv(0);
  return read;
}

bool detectAvx2Fma() {
  const CCpuid id = readCpuid();
  return (id.savedState & kXmmYmmState) == kXmmYmmState && (id.leaf1[2] & kFmaBit) &&
         (id.leaf7[1] & kAvx2Bit);
}

bool detectAvx512() {
  const CCpuid id = readCpuid();
  return detectAvx2Fma() && (id.savedState & kZmmState) == kZmmState &&
         (id.leaf7[1] & kAvx512FBit) && (id.leaf7[1] & kAvx512DqBit);
}

#else

bool detectAvx2Fma() {
  return false;
}

bool detectAvx512() {
  return false;
}

#endif

}  // namespace

bool CCpuFeatures::hasAvx2Fma() {
  static const bool present = detectAvx2Fma();
  return present;
}

bool CCpuFeatures::hasAvx512() {
  static const bool present = detectAvx512();
  return present;
}

}  // namespace qln

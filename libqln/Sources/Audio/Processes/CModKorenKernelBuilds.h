#pragma once

#include "Audio/Processes/CModKorenCoefficients.h"

namespace qln {

// The vectorised builds of CModKorenKernel::process, each in a source file
// of its own compiled for its instruction set; each is defined only where the
// build defines QLN_KOREN_AVX2 or QLN_KOREN_AVX512 (the compiler targets it).
// Call one only where CCpuFeatures reports its instructions. [audio thread]
void processKorenAvx2Fma(const CModKorenCoefficients& coefficients, const double* port0,
                         const double* port1, double* out, int n) noexcept;
void processKorenAvx512(const CModKorenCoefficients& coefficients, const double* port0,
                        const double* port1, double* out, int n) noexcept;

}  // namespace qln

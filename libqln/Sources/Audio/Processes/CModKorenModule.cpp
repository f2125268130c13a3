/*
 * Every module shares one kernel, whose function-local static is built on first use. updateParams
 * rebuilds the coefficients from the bound slots, with kFallbacks passed as defaults. process
 * reuses port 0 when the shifted port is absent.
 */
#include "Audio/Processes/CModKorenModule.h"

namespace qln {

namespace {

const CModKorenKernel& chosenKernel() {
  static const CModKorenKernel kernel(CModKorenKernel::bestBuild());
  return kernel;
}

}  // namespace

CModKorenModule::CModKorenModule() : kernel(chosenKernel()) {}

void CModKorenModule::updateParams() {
  CModKorenCoefficients::CSlotValues values;
  for (std::size_t index = 0; index < values.size(); ++index) {
    values[index] =
        slotValue(slot(static_cast<std::int32_t>(index)), CModKorenCoefficients::kFallbacks[index]);
  }
  coeffs = CModKorenCoefficients(values);
}

void CModKorenModule::process(const CAudioModuleIO& io) noexcept {
  const double* shifted = io.input(kShiftedPort);
  kernel.process(coeffs, io.inputs[0], shifted ? shifted : io.inputs[0], io.output, io.count);
}

}  // namespace qln

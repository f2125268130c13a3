#pragma once

#include <cstdint>

#include "Audio/CAudioModule.h"
#include "Audio/Processes/CModKorenCoefficients.h"
#include "Audio/Processes/CModKorenKernel.h"

namespace qln {

// One channel of the triode process: the thirteen slots of
// CModKorenCoefficients, bound by index (an unbound slot takes its
// fallback), and the kernel run on input ports 0 and 1. When port 1 is not
// connected both coordinates take port 0's sample. Memoryless, so a fresh
// module needs no preparation.
class CModKorenModule : public CAudioModule {
 public:
  static constexpr std::int32_t kParamSlotCount = CModKorenCoefficients::kSlotCount;
  // The input port of the signal's 90-degree twin.
  static constexpr std::int32_t kShiftedPort = 1;

  CModKorenModule();

  // Recomputes the coefficients from the slots; allocates nothing. [audio thread]
  void updateParams() override;
  // [audio thread]
  void process(const CAudioModuleIO& io) noexcept;

 private:
  CModKorenCoefficients coeffs;
  // The process-wide build, chosen when the first module is made.
  const CModKorenKernel& kernel;
};

}  // namespace qln

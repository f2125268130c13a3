/*
 * Checks the FIR generators held by the shared fltarray objects, using the length, frequency and
 * beta settings of the product's Hilbert and oversampling filters. One helper fetches the
 * generator at index 0 of a named array, and another fills a parameter record. The test checks
 * each generator's class and the tap count it produces.
 */
#include <gtest/gtest.h>

#include "support/EmberlineAppFixture.h"

#include <cstddef>
#include <stdexcept>
#include <string>

#include "Audio/Filters/CAudioFilterFIRGen.h"
#include "Audio/Filters/CAudioFilterFIRHilbGen.h"
#include "Audio/Filters/CAudioFilterFIRLPGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Core/CObject.h"

namespace qln::test {
namespace {

// The FIR generator arrays as the started application holds them, read with
// the settings of the product's Hilbert and oversampling filters.
class EmberlineFIRFiltersTest : public test::EmberlineAppFixture {
 protected:
  static const CAudioFilterFIRGen& firGeneratorOf(const std::string& name) {
    const auto* array = dynamic_cast<const CAudioFilterGenArray*>(
        CObject::sharedRoot()->findObject("shared::audio.fltarray." + name));
    // Throwing ends the test as a failure that names the missing array or generator, instead of
    // handing back a null reference.
    if (!array) throw std::runtime_error("no filter array " + name);
    const CAudioFilterFIRGen* generator = array->firGenerator(0);
    if (!generator) throw std::runtime_error("no FIR generator at index 0 of " + name);
    return *generator;
  }

  static CAudioFilterFIRParams paramsOf(double length, double freq, double beta, bool fixedRate) {
    CAudioFilterFIRParams params;
    params.length = length;
    params.freq = freq;
    params.beta = beta;
    params.fixedRate = fixedRate;
    return params;
  }
};

TEST_F(EmberlineFIRFiltersTest, ArraysHoldTheHilbertAndLowPassDesigns) {
  ASSERT_FALSE(initError) << initError->message();
  const CAudioFilterFIRGen& hilbert = firGeneratorOf("firhilb");
  EXPECT_NE(dynamic_cast<const CAudioFilterFIRHilbGen*>(&hilbert), nullptr);
  // The Hilbert design has 2207 taps at 44100 Hz, so its centre tap sits (2207 - 1) / 2 = 1103
  // samples in.
  EXPECT_EQ(hilbert.responseLength(paramsOf(0.050023, 0.0, 0.0, false), 44100.0), 2207u);

  const CAudioFilterFIRGen& lowPass = firGeneratorOf("firlp");
  EXPECT_NE(dynamic_cast<const CAudioFilterFIRLPGen*>(&lowPass), nullptr);
  struct CCase {
    const char* name;
    double length, freq, beta;
    std::size_t taps;
  };
  const CCase cases[] = {
      {"modUpsamplerFilterSteep", 0.015, 11025.0, 18.0, 661},
      {"modDownsamplerFilterSteep", 0.024, 10980.0, 18.0, 1063},
      {"modResamplerFilterSoft", 0.0016, 12000.0, 18.4, 65},
  };
  for (const CCase& row : cases) {
    SCOPED_TRACE(row.name);
    // The low-pass designs are fixed-rate, and their tap counts are taken at 88200 Hz.
    EXPECT_EQ(lowPass.responseLength(paramsOf(row.length, row.freq, row.beta, true), 88200.0),
              row.taps);
  }
}

}  // namespace
}  // namespace qln::test

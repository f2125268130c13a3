/*
 * Checks what the low-pass and Hilbert FIR generators share: both are loaded from one holder node
 * through FilterGenFixture and then found by path. responseLength reports an odd tap count, and
 * generateResponse refuses storage of any other length without writing to it. Inputs that describe
 * no filter give a single zero tap. Very long designs are cut to 2 × kMaxHalfWidth + 1 taps.
 */
#include "Audio/Filters/CAudioFilterFIRGen.h"

#include <cmath>
#include <limits>
#include <vector>

#include "Audio/Filters/CAudioFilterFIRHilbGen.h"
#include "Audio/Filters/CAudioFilterFIRLPGen.h"
#include "FIRResponse.h"
#include "FilterGenFixture.h"

namespace qln::test {
namespace {

using test::FilterGenFixture;
using test::responseOf;

// Quiet NaN and infinity serve as invalid rates, lengths and frequencies below.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What both FIR generators share: the storage contract and the answer to
// inputs that make no filter.
class CAudioFilterFIRGenTest : public FilterGenFixture {
 protected:
  // A failed load or cast leaves a null pointer, which the first test asserts against.
  CAudioFilterFIRGenTest() {
    CDataNode flt = holder();
    flt.addChild(CDataNode(CAudioFilterFIRLPGen::kTag, "lp"));
    flt.addChild(CDataNode(CAudioFilterFIRHilbGen::kTag, "hilb"));
    EXPECT_FALSE(load(flt));
    generators[0] = dynamic_cast<const CAudioFilterFIRGen*>(root->findObject("flt.lp"));
    generators[1] = dynamic_cast<const CAudioFilterFIRGen*>(root->findObject("flt.hilb"));
  }

  // Index 0 is the low-pass and index 1 the Hilbert; later tests rely on that order.
  const CAudioFilterFIRGen* generators[2] = {};
};

TEST_F(CAudioFilterFIRGenTest, WritesOnlyIntoStorageOfTheQueriedLength) {
  const CAudioFilterFIRParams params;  // 50 ms at 11025 Hz
  for (const CAudioFilterFIRGen* generator : generators) {
    ASSERT_NE(generator, nullptr);
    // One tap fewer or one more are both refused, and the 7.0 fill shows that nothing was written.
    const std::size_t length = generator->responseLength(params, kSampleRate);
    ASSERT_EQ(length % 2, 1u);
    for (std::size_t wrong : {length - 1, length + 1}) {
      std::vector<double> taps(wrong, 7.0);
      EXPECT_FALSE(generator->generateResponse(params, kSampleRate, taps));
      EXPECT_EQ(taps, std::vector<double>(wrong, 7.0));
    }
    // A response is not a set of sections.
    EXPECT_TRUE(generate(*generator, 1000.0, 1.0, 1.0).empty());
  }
}

TEST_F(CAudioFilterFIRGenTest, InputsThatMakeNoFilterGiveOneZeroTap) {
  struct CCase {
    const char* what;
    double rate;
    double length;
    double freq;
  };
  // Each bad rate or length must give exactly {0.0} from both generators, even with a frequency
  // that is itself usable.
  const CCase cases[] = {
      {"zero rate", 0.0, 0.05, 11025.0},           {"negative rate", -48000.0, 0.05, 11025.0},
      {"NaN rate", kNaN, 0.05, 11025.0},           {"infinite rate", kInf, 0.05, 11025.0},
      {"zero length", 48000.0, 0.0, 11025.0},      {"NaN length", 48000.0, kNaN, 11025.0},
      {"negative length", 48000.0, -1.0, 11025.0},
  };
  for (const CCase& row : cases) {
    SCOPED_TRACE(row.what);
    CAudioFilterFIRParams params;
    params.length = row.length;
    params.freq = row.freq;
    for (const CAudioFilterFIRGen* generator : generators) {
      EXPECT_EQ(responseOf(*generator, params, row.rate), std::vector<double>{0.0});
    }
  }
  // Only the low-pass reads the frequency.
  for (double freq : {0.0, -100.0, kNaN}) {
    CAudioFilterFIRParams params;
    params.freq = freq;
    // A zero, negative or NaN frequency gives the low-pass one zero tap, while the Hilbert ignores
    // it and builds its full default-length response.
    EXPECT_EQ(responseOf(*generators[0], params, kSampleRate), std::vector<double>{0.0});
    EXPECT_GT(responseOf(*generators[1], params, kSampleRate).size(), 1u);
  }
}

TEST_F(CAudioFilterFIRGenTest, VeryLongDesignsAreShortenedToTheLimit) {
  CAudioFilterFIRParams params;
  params.length = 1000.0;  // 24 million samples at 48 kHz
  // The Hilbert generator is used because it does not read the frequency, so only the length
  // decides the tap count.
  const auto limit = static_cast<std::size_t>(2 * CAudioFilterFIRGen::kMaxHalfWidth + 1);
  EXPECT_EQ(generators[1]->responseLength(params, kSampleRate), limit);
}

}  // namespace
}  // namespace qln::test

#include "Audio/Processes/CModInterpolator.h"

#include <gtest/gtest.h>

#include <vector>

#include "Audio/Processes/CModDecimator.h"
#include "support/GraphFixture.h"

namespace qln::test {
namespace {

// An interpolator "up" and a decimator "down" back to back: the doubled
// block is read at the interpolator, the halved one at the graph's output.
class CModInterpolatorTest : public GraphFixture {
 protected:
  static constexpr std::int32_t kBlock = 8;

  void SetUp() override {
    CDataNode trip = node("audio:process-def", "trip", {{"is-auto-links", "true"}});
    trip.addChild(node("audio:modInterpolator", "up"));
    trip.addChild(node("audio:modDecimator", "down"));
    define(trip);
    makeGraph("trip", kBlock);
  }
};

TEST_F(CModInterpolatorTest, InsertsZerosAndDoublesTheKeptSamples) {
  const std::vector<double> input = {1.0, -2.0, 0.5, 0.0, 3.0, -0.25, 8.0, 1e-300};
  const std::vector<double> output = run(input, kBlock);
  const double* doubled = child<CModInterpolator>("up").output(0, 0).data();
  ASSERT_NE(doubled, nullptr);
  for (std::size_t n = 0; n < input.size(); ++n) {
    EXPECT_EQ(doubled[2 * n], 2.0 * input[n]) << n;
    EXPECT_EQ(doubled[2 * n + 1], 0.0) << n;
    // The decimator keeps the even samples, so the round trip is the gain.
    EXPECT_EQ(output[n], 2.0 * input[n]) << n;
  }
  EXPECT_EQ(graph->latency(), 0);
}

}  // namespace
}  // namespace qln::test

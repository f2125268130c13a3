#include "Audio/Processes/CModDecimator.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/GraphFixture.h"

namespace qln::test {
namespace {

// An odd input latency is padded to the next even one before halving.
TEST(CModDecimatorLatencyTest, OddInputLatencyRoundsUpToAWholeOutputSample) {
  struct {
    std::int32_t input, output;
  } const kCases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {6, 3}, {7, 4}};
  for (const auto& c : kCases) EXPECT_EQ(CModDecimator::latencyFor(c.input), c.output) << c.input;
}

// Interpolation (2 x[n] at even places, zeros between), then a delay of
// `delay` samples at the doubled rate, then the decimator.
class CModDecimatorTest : public GraphFixture {
 protected:
  static constexpr std::int32_t kBlock = 4;

  void makeTrip(int delay) {
    const std::string name = "trip" + std::to_string(delay);
    CDataNode trip = node("audio:process-def", name, {{"is-auto-links", "true"}});
    trip.addChild(node("audio:modInterpolator", "up"));
    trip.addChild(node(kTagLatency, "late", {{"latency", std::to_string(delay)}}));
    trip.addChild(node("audio:modDecimator", "down"));
    define(trip);
    makeGraph(name, kBlock);
  }

  // Across several blocks, so the padded sample crosses block boundaries.
  const std::vector<double> input = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0};
};

TEST_F(CModDecimatorTest, EvenLatencyKeepsTheEvenSamples) {
  makeTrip(2);
  // Two doubled-rate samples are one output sample: out[j] = 2 x[j - 1].
  const std::vector<double> output = run(input, kBlock);
  EXPECT_EQ(graph->latency(), 1);
  EXPECT_EQ(output[0], 0.0);
  for (std::size_t n = 1; n < input.size(); ++n) EXPECT_EQ(output[n], 2.0 * input[n - 1]) << n;
}

TEST_F(CModDecimatorTest, OddLatencyIsPaddedToTheNextWholeSample) {
  makeTrip(1);
  // Half a sample late would be unalignable; the pad takes the odd sample
  // after each kept one, so out[j] = 2 x[j - 1] again.
  const std::vector<double> output = run(input, kBlock);
  EXPECT_EQ(graph->latency(), 1);
  EXPECT_EQ(output[0], 0.0);
  for (std::size_t n = 1; n < input.size(); ++n) EXPECT_EQ(output[n], 2.0 * input[n - 1]) << n;
}

}  // namespace
}  // namespace qln::test

/*
 * Checks each CDSPKernels variant this processor runs, plus the dispatching entry points, bit for
 * bit against plain loops. scaleOffset is checked as y = a x + b with the product rounded before
 * the sum, and accumulate as y += x. Every length from 0 to 67 runs with every start offset 0 to 3
 * doubles from a 32-byte boundary, for x and y separately and also in place. Sentinel-filled
 * elements around the written span catch stray writes. A last test checks that the noise can tell
 * a fused multiply-add from an unfused one.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Audio/CDSPKernels.h"

namespace qln::test {
namespace {

// Lengths 0 to 67 include every remainder modulo 4 alongside many full groups of four doubles.
constexpr std::int32_t kLongest = 67;
// Start offsets in doubles from a 32-byte boundary: every alignment a
// 256-bit load can meet.
constexpr std::int32_t kOffsets = 4;
// Elements around the written span, checked for stray writes.
constexpr std::int32_t kGuard = 4;
// 75 elements: the largest offset 3 plus 67 still leaves 5 guard elements after the span.
constexpr std::size_t kArena = kOffsets + kLongest + kGuard;
// Outside [-1, 1), so no noise value can be mistaken for it.
constexpr double kSentinel = -12345.678;
constexpr double kScale = 0.7306298176402941;
constexpr double kOffset = -0.1234567890123;

// a x + b with the product rounded before the sum, as the plain loop does it.
double unfused(double a, double x, double b) {
  // volatile forces the product to be stored and rounded to double, so the compiler cannot
  // contract the expression into an fma.
  volatile double product = a * x;
  return product + b;
}

std::vector<double> noise(std::size_t count, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> values(count);
  for (double& value : values) value = uniform(generator);
  return values;
}

struct Buffers {
  // Element 0 sits on a 32-byte boundary, so offsets 0 to 3 reach every 8-byte alignment within
  // it.
  alignas(32) std::array<double, kArena> x;
  alignas(32) std::array<double, kArena> y;
};

// Every variant this processor runs, plus the dispatching entry points.
std::vector<CDSPKernels::CVariant> variantsUnderTest() {
  std::vector<CDSPKernels::CVariant> all(CDSPKernels::variants().begin(),
                                         CDSPKernels::variants().end());
  // Appended so the entry points themselves pass the same checks as each variant.
  all.push_back({"dispatched", &CDSPKernels::scaleOffset, &CDSPKernels::accumulate});
  return all;
}

class CDSPKernelsTest : public ::testing::TestWithParam<CDSPKernels::CVariant> {
 protected:
  // Loads fresh inputs and fills y with the sentinel, y's payload from yValues.
  void reset(Buffers& buffers, std::int32_t yOffset, std::int32_t n) {
    std::copy(xValues.begin(), xValues.end(), buffers.x.begin());
    buffers.y.fill(kSentinel);
    // x is loaded from index 0, so xOffset shifts which values are read; y's payload starts at
    // yOffset and everything else stays sentinel.
    std::copy_n(yValues.begin(), n, buffers.y.begin() + yOffset);
  }

  // The elements of y outside [offset, offset + n) still hold the sentinel.
  static void expectUntouchedAround(const Buffers& buffers, std::int32_t offset, std::int32_t n) {
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(kArena); ++i) {
      if (i >= offset && i < offset + n) continue;
      ASSERT_EQ(buffers.y[i], kSentinel) << "stray write at " << i;
    }
  }

  const std::vector<double> xValues = noise(kArena, 1);
  const std::vector<double> yValues = noise(kArena, 2);
};

TEST_P(CDSPKernelsTest, ScaleOffsetMatchesThePlainLoopForEveryLengthAndAlignment) {
  const CScaleOffsetFn kernel = GetParam().scaleOffset;
  Buffers buffers;
  for (std::int32_t n = 0; n <= kLongest; ++n) {
    for (std::int32_t xOffset = 0; xOffset < kOffsets; ++xOffset) {
      for (std::int32_t yOffset = 0; yOffset < kOffsets; ++yOffset) {
        SCOPED_TRACE("n " + std::to_string(n) + " x+" + std::to_string(xOffset) + " y+" +
                     std::to_string(yOffset));
        reset(buffers, yOffset, n);
        kernel(buffers.x.data() + xOffset, buffers.y.data() + yOffset, kScale, kOffset, n);
        for (std::int32_t i = 0; i < n; ++i) {
          // ASSERT_EQ, not a tolerance: the result must be bit-identical to the unfused loop.
          ASSERT_EQ(buffers.y[yOffset + i], unfused(kScale, xValues[xOffset + i], kOffset)) << i;
        }
        expectUntouchedAround(buffers, yOffset, n);
      }
    }
  }
}

TEST_P(CDSPKernelsTest, ScaleOffsetInPlace) {
  const CScaleOffsetFn kernel = GetParam().scaleOffset;
  Buffers buffers;
  for (std::int32_t n = 0; n <= kLongest; ++n) {
    for (std::int32_t offset = 0; offset < kOffsets; ++offset) {
      reset(buffers, offset, n);
      double* y = buffers.y.data() + offset;
      kernel(y, y, kScale, kOffset, n);
      for (std::int32_t i = 0; i < n; ++i) {
        // The payload was written starting at the offset, so element i held yValues[i].
        ASSERT_EQ(y[i], unfused(kScale, yValues[i], kOffset)) << "n " << n << " at " << i;
      }
      expectUntouchedAround(buffers, offset, n);
    }
  }
}

TEST_P(CDSPKernelsTest, AccumulateMatchesThePlainLoopForEveryLengthAndAlignment) {
  const CAccumulateFn kernel = GetParam().accumulate;
  Buffers buffers;
  for (std::int32_t n = 0; n <= kLongest; ++n) {
    for (std::int32_t xOffset = 0; xOffset < kOffsets; ++xOffset) {
      for (std::int32_t yOffset = 0; yOffset < kOffsets; ++yOffset) {
        SCOPED_TRACE("n " + std::to_string(n) + " x+" + std::to_string(xOffset) + " y+" +
                     std::to_string(yOffset));
        reset(buffers, yOffset, n);
        kernel(buffers.x.data() + xOffset, buffers.y.data() + yOffset, n);
        for (std::int32_t i = 0; i < n; ++i) {
          ASSERT_EQ(buffers.y[yOffset + i], yValues[i] + xValues[xOffset + i]) << i;
        }
        expectUntouchedAround(buffers, yOffset, n);
      }
    }
  }
}

TEST_P(CDSPKernelsTest, AccumulateIntoItselfDoubles) {
  const CAccumulateFn kernel = GetParam().accumulate;
  Buffers buffers;
  for (std::int32_t n = 0; n <= kLongest; ++n) {
    // Offset 1 leaves y misaligned; x and y are the same pointer, and doubling is exact in
    // floating point, so equality is exact.
    reset(buffers, 1, n);
    double* y = buffers.y.data() + 1;
    kernel(y, y, n);
    for (std::int32_t i = 0; i < n; ++i) ASSERT_EQ(y[i], 2.0 * yValues[i]) << "n " << n;
    expectUntouchedAround(buffers, 1, n);
  }
}

// The exact comparisons above only show that no variant fuses a x + b if the
// data tell the two roundings apart somewhere.
TEST(CDSPKernelsData, SeparateFusedFromUnfusedMultiplyAdd) {
  const std::vector<double> x = noise(kArena, 1);
  std::int32_t differing = 0;
  for (double value : x)
    differing += std::fma(kScale, value, kOffset) != unfused(kScale, value, kOffset);
  EXPECT_GT(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, CDSPKernelsTest, ::testing::ValuesIn(variantsUnderTest()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace qln::test

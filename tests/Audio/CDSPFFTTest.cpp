/*
 * Tests CDSPFFT for every variant and every power-of-two size from 4 to 65536. Forward and inverse
 * complex transforms are checked against a long-double direct sum. A forward followed by an
 * inverse must give the input times the size, since neither call divides by it. The packed real
 * transform is checked against the complex transform of the same data, together with its inverse.
 * Further tests cover prepare's refusals of bad sizes and of a variant index out of range. The
 * forward transform uses the kernel exp(-2 pi i t k / N) and the inverse the positive sign.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Audio/CDSPFFT.h"

namespace qln::test {
namespace {

using CLongComplex = std::complex<long double>;

// 2 gives size 4, the smallest size prepare accepts.
constexpr std::int32_t kMinLog2 = 2;
// 65536 is below the largest plannable size, which bounds the cost of the direct sums.
constexpr std::int32_t kMaxLog2 = 16;
// Above this size only kCheckedBins bins are evaluated directly, so the
// reference stays O(N) per bin.
constexpr std::int32_t kAllBinsUpTo = 1024;
// The four fixed bins plus 44 random picks; a pick may repeat a bin.
constexpr std::int32_t kCheckedBins = 48;
// With accurate twiddles the rounding of a fast transform grows like
// eps sqrt(log2 N) relative to the spectrum's size (Schatzman, "Accuracy of
// the discrete Fourier transform and the fast Fourier transform", 1996), about
// 1e-15 here; 1e-13 leaves room for the worst bin and still fails for a wrong
// twiddle or index, or twiddles of single precision, by many orders.
constexpr double kRelativeTolerance = 1e-13;

std::vector<double> noise(std::int32_t count, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> values(static_cast<std::size_t>(count));
  for (double& value : values) value = uniform(generator);
  return values;
}

// X[k] evaluated term by term in long double, the angle reduced exactly.
CLongComplex directBin(const std::vector<double>& re, const std::vector<double>& im, std::int32_t k,
                       int sign) {
  const auto n = static_cast<std::int64_t>(re.size());
  CLongComplex sum = 0;
  for (std::int64_t t = 0; t < n; ++t) {
    // Reducing t k modulo n in integers keeps the angle within one turn, so a large product costs
    // no precision: for n = 65536, t = k = 65535, the product is about 4.3e9 and reduces to 1.
    const long double angle =
        sign * 2.0L * std::numbers::pi_v<long double> * ((t * k) % n) / static_cast<long double>(n);
    sum += CLongComplex(re[static_cast<std::size_t>(t)], im[static_cast<std::size_t>(t)]) *
           CLongComplex(std::cos(angle), std::sin(angle));
  }
  return sum;
}

std::vector<std::int32_t> binsToCheck(std::int32_t size, unsigned seed) {
  std::vector<std::int32_t> bins;
  if (size <= kAllBinsUpTo) {
    for (std::int32_t k = 0; k < size; ++k) bins.push_back(k);
    return bins;
  }
  std::mt19937 generator(seed);
  std::uniform_int_distribution<std::int32_t> pick(0, size - 1);
  // Zero frequency, the first bin, the Nyquist bin and the last bin always get checked.
  bins = {0, 1, size / 2, size - 1};
  while (static_cast<std::int32_t>(bins.size()) < kCheckedBins) bins.push_back(pick(generator));
  return bins;
}

double maxMagnitude(const std::vector<double>& re, const std::vector<double>& im) {
  double largest = 0.0;
  for (std::size_t k = 0; k < re.size(); ++k) largest = std::max(largest, std::hypot(re[k], im[k]));
  return largest;
}

struct CCase {
  std::int32_t variant;
  std::int32_t log2Size;
};

std::string caseName(const testing::TestParamInfo<CCase>& info) {
  std::string name = CDSPFFT::variant(info.param.variant).name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name + "_" + std::to_string(1 << info.param.log2Size);
}

std::vector<CCase> allCases() {
  std::vector<CCase> cases;
  for (std::int32_t v = 0; v < CDSPFFT::variantCount(); ++v)
    for (std::int32_t log2 = kMinLog2; log2 <= kMaxLog2; ++log2) cases.push_back({v, log2});
  return cases;
}

class CDSPFFTTest : public testing::TestWithParam<CCase> {
 protected:
  void SetUp() override {
    size = 1 << GetParam().log2Size;
    ASSERT_FALSE(fft.prepare(size, GetParam().variant));
  }

  CDSPFFT fft;
  std::int32_t size = 0;
};

TEST_P(CDSPFFTTest, ComplexTransformsMatchTheDirectSum) {
  const std::vector<double> xr = noise(size, 1), xi = noise(size, 2);
  for (int sign : {-1, 1}) {
    std::vector<double> re = xr, im = xi;
    if (sign < 0)
      fft.forward(re.data(), im.data());
    else
      fft.inverse(re.data(), im.data());
    // The largest computed bin magnitude, so the tolerance is relative to the spectrum's size.
    const double scale = maxMagnitude(re, im);
    for (std::int32_t k : binsToCheck(size, 3)) {
      const CLongComplex expected = directBin(xr, xi, k, sign);
      const double error =
          std::hypot(re[static_cast<std::size_t>(k)] - static_cast<double>(expected.real()),
                     im[static_cast<std::size_t>(k)] - static_cast<double>(expected.imag()));
      ASSERT_LE(error, kRelativeTolerance * scale) << "bin " << k << " sign " << sign;
    }
  }
}

TEST_P(CDSPFFTTest, InverseOfForwardIsSizeTimesTheInput) {
  const std::vector<double> xr = noise(size, 4), xi = noise(size, 5);
  std::vector<double> re = xr, im = xi;
  fft.forward(re.data(), im.data());
  fft.inverse(re.data(), im.data());
  for (std::size_t t = 0; t < xr.size(); ++t) {
    // The inputs are bounded by 1, so an error bound scaled by size matches the unnormalised round
    // trip.
    ASSERT_NEAR(re[t], size * xr[t], kRelativeTolerance * size) << t;
    ASSERT_NEAR(im[t], size * xi[t], kRelativeTolerance * size) << t;
  }
}

TEST_P(CDSPFFTTest, RealTransformMatchesTheComplexOneAndInverts) {
  const std::vector<double> x = noise(size, 6);
  std::vector<double> re = x, im(x.size(), 0.0);
  fft.forward(re.data(), im.data());
  const double scale = maxMagnitude(re, im);
  const auto halfSize = static_cast<std::size_t>(size / 2);
  std::vector<double> packedRe(halfSize), packedIm(halfSize);
  // Packed layout: N/2 bins, where packedRe[0] is bin 0 and packedIm[0] is bin N/2, the two bins
  // that are purely real for real input; entries 1 to N/2-1 hold those bins in full.
  fft.forwardReal(x.data(), packedRe.data(), packedIm.data());
  const double tolerance = kRelativeTolerance * scale;
  EXPECT_NEAR(packedRe[0], re[0], tolerance);
  EXPECT_NEAR(packedIm[0], re[halfSize], tolerance);
  for (std::size_t k = 1; k < halfSize; ++k) {
    ASSERT_NEAR(packedRe[k], re[k], tolerance) << k;
    ASSERT_NEAR(packedIm[k], im[k], tolerance) << k;
  }
  std::vector<double> back(x.size());
  // The real inverse takes the same packed layout and is unnormalised too, hence the factor size.
  fft.inverseReal(packedRe.data(), packedIm.data(), back.data());
  for (std::size_t t = 0; t < x.size(); ++t)
    ASSERT_NEAR(back[t], size * x[t], kRelativeTolerance * size) << t;
}

INSTANTIATE_TEST_SUITE_P(SizesAndVariants, CDSPFFTTest, testing::ValuesIn(allCases()), caseName);

TEST(CDSPFFTPrepareTest, RejectsSizesOutsideThePowersOfTwoItPlans) {
  // Negative, below the minimum, not a power of two, and above the maximum; after each failure
  // size() must stay 0.
  for (std::int32_t size : {0, 2, 6, 12, CDSPFFT::kMaxSize * 2, -4}) {
    CDSPFFT fft;
    CErrorPtr error = fft.prepare(size);
    ASSERT_TRUE(error) << size;
    EXPECT_EQ(error->text(), "The transform size '" + std::to_string(size) +
                                 "' is not a power of two from 4 to 1048576.");
    EXPECT_EQ(fft.size(), 0);
  }
}

TEST(CDSPFFTPrepareTest, RejectsAVariantThisProcessorDoesNotRun) {
  CDSPFFT fft;
  // variantCount() is one past the last valid index.
  CErrorPtr error = fft.prepare(CDSPFFT::kMinSize, CDSPFFT::variantCount());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->identifier(), "@qlnstr_CDSPFFT_prepare_InvalidVariant");
}

}  // namespace
}  // namespace qln::test

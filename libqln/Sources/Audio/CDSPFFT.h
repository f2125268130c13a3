#pragma once

#include <cstdint>
#include <vector>

#include "Core/CError.h"

namespace qln {

// A fast Fourier transform in double precision for one power-of-two size,
// built from radix-4 Stockham stages with one radix-2 stage when log2 of the
// size is odd. Spectra are in split form: real parts in one array, imaginary
// parts in another.
//
// Scaling: no transform scales. forward() computes X[k] = sum x[n] e^(-2 pi i
// n k / N) and inverse() the same sum with e^(+2 pi i n k / N), so
// inverse(forward(x)) = N x; the real-input pair behaves the same way with N
// the number of real samples.
//
// prepare() computes the twiddle tables and the work buffer; the transforms
// allocate nothing, but use that buffer, so one plan serves one thread at a
// time.
class CDSPFFT {
 public:
  static constexpr std::int32_t kMinSize = 4;
  // 2^20 samples: far beyond the longest response the filters build.
  static constexpr std::int32_t kMaxSize = 1 << 20;

  static constexpr const char* kMsgInvalidSize =
      "@qlnstr_CDSPFFT_prepare_InvalidSize The transform size '%1' is not a power of two from "
      "%2 to %3.";
  static constexpr const char* kMsgInvalidVariant =
      "@qlnstr_CDSPFFT_prepare_InvalidVariant The transform variant '%1' does not run on this "
      "processor.";

  // The kernels built for one processor capability: a radix-4 stage, and the
  // step between a half-size complex spectrum and a real-input one (either
  // way), given the twiddles w^k for k = 0..halfSize / 2.
  using CStageFn = void (*)(const double* xr, const double* xi, double* yr, double* yi,
                            std::int32_t length, std::int32_t stride,
                            const double* twiddles) noexcept;
  using CRealStepFn = void (*)(double* re, double* im, const double* twRe, const double* twIm,
                               std::int32_t halfSize) noexcept;
  // The radix-2 stage that ends a transform whose log2 size is odd.
  using CRadix2Fn = void (*)(const double* xr, const double* xi, double* yr, double* yi,
                             std::int32_t stride) noexcept;
  // Interleaved real samples to split complex values (unzip) and back (zip).
  using CUnzipFn = void (*)(const double* in, double* re, double* im, std::int32_t count) noexcept;
  using CZipFn = void (*)(const double* re, const double* im, double* out,
                          std::int32_t count) noexcept;
  struct CVariant {
    const char* name;
    CStageFn radix4Stage;
    CRadix2Fn radix2Stage;
    CRealStepFn splitReal;
    CRealStepFn joinReal;
    CUnzipFn unzip;
    CZipFn zip;
  };

  // How many variants this processor runs, the portable one first. [any thread]
  static std::int32_t variantCount();
  // index from 0 to variantCount() - 1. [any thread]
  static const CVariant& variant(std::int32_t index);

  // [host main thread] Plans transforms of `size` points (complex) or real
  // samples (real input), with the given variant or, when it is -1, the
  // fastest this processor runs. Allocates; on error the plan is unchanged.
  CErrorPtr prepare(std::int32_t size, std::int32_t variantIndex = -1);

  std::int32_t size() const noexcept { return points; }
  const char* variantName() const noexcept { return kernels.name; }

  // In place on size() points. [any thread, one at a time per plan]
  void forward(double* re, double* im) noexcept;
  void inverse(double* re, double* im) noexcept;

  // size() real samples to the spectrum bins 0..size()/2 packed into size()/2
  // complex values: re[k], im[k] hold bin k for 0 < k < size()/2, re[0] holds
  // bin 0 and im[0] bin size()/2 (both are real). [any thread, one at a time]
  void forwardReal(const double* in, double* re, double* im) noexcept;
  // The packed spectrum back to size() real samples (times size()); re and im
  // are overwritten. [any thread, one at a time]
  void inverseReal(double* re, double* im, double* out) noexcept;

 private:
  // One complex transform size with its stage twiddles.
  struct CComplexPlan {
    std::int32_t points = 0;
    // Per radix-4 stage of m butterflies: m values each of w^p re, w^p im,
    // w^2p re, w^2p im, w^3p re, w^3p im.
    std::vector<double> twiddles;
    std::vector<double> workRe;
    std::vector<double> workIm;
    // Stockham passes, each from one buffer into another.
    std::int32_t passes = 0;

    void build(std::int32_t size);
    bool oddPasses() const noexcept { return passes % 2 == 1; }
    // From src into dst, scratch taking every other pass. The first pass
    // writes to dst when the count is odd, else to scratch, and must not
    // write over src; src is read by the first pass only.
    void run(const CVariant& kernels, const double* srcRe, const double* srcIm, double* dstRe,
             double* dstIm, double* scratchRe, double* scratchIm) noexcept;
    void runInPlace(const CVariant& kernels, double* re, double* im) noexcept;
  };

  void buildRealTwiddles();

  std::int32_t points = 0;
  CVariant kernels{};
  CComplexPlan full;
  // The half-size complex transform a real-input transform runs on.
  CComplexPlan half;
  // e^(-2 pi i k / size()) for k = 0..size()/4, for splitting the half-size
  // transform into the real-input spectrum.
  std::vector<double> realTwRe;
  std::vector<double> realTwIm;
};

}  // namespace qln

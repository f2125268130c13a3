/*
 * Computes frequency responses of filter sections by evaluating each section's transfer function
 * on the unit circle. The list overload multiplies the section responses, magnitudeOf takes the
 * absolute value of that product, and decibelsOf and factorOf convert between an amplitude factor
 * and decibels.
 */
#pragma once

#include <cmath>
#include <complex>
#include <numbers>

#include "Audio/Filters/CAudioFilterSection.h"
#include "Audio/Filters/CAudioFilterSectionList.h"

namespace qln::test {

// H(e^jw) of one section at `freq`, by direct evaluation of its transfer
// function.
inline std::complex<double> responseOf(const CAudioFilterSection& section, double freq,
                                       double sampleRate) {
  // z1 is z^-1 = e^(-jω) with ω = 2π·freq/sampleRate; freq = sampleRate/4 gives ω = π/2 and z1 =
  // -j.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * freq / sampleRate);
  // a0 divides along with the other terms, so sections need not be normalised to a0 = 1.
  return (section.b0 + section.b1 * z1 + section.b2 * z1 * z1) /
         (section.a0 + section.a1 * z1 + section.a2 * z1 * z1);
}

// The sections in series: the product of their responses.
inline std::complex<double> responseOf(const CAudioFilterSectionList& sections, double freq,
                                       double sampleRate) {
  // An empty list gives 1, a unity response.
  std::complex<double> product = 1.0;
  for (const CAudioFilterSection& section : sections) {
    product *= responseOf(section, freq, sampleRate);
  }
  return product;
}

inline double magnitudeOf(const CAudioFilterSectionList& sections, double freq, double sampleRate) {
  return std::abs(responseOf(sections, freq, sampleRate));
}

inline double decibelsOf(double factor) {
  // Amplitude decibels: a factor of 2 gives about 6.02 dB, and a factor of 0 gives minus infinity.
  return 20.0 * std::log10(factor);
}

inline double factorOf(double decibels) {
  // The inverse of decibelsOf: -6 dB gives about 0.501.
  return std::pow(10.0, decibels / 20.0);
}

}  // namespace qln::test

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qln::test {

// A stage's designed response and the block latency its convolution adds,
// for the plainest full-rate reference the resampler tests compare against.
struct CStageFilter {
  std::vector<double> taps;
  std::int64_t blockLatency = 0;
  std::int64_t latency() const {
    return static_cast<std::int64_t>(taps.size() - 1) / 2 + blockLatency;
  }
};

// y[t] = sum_k h[k] u[t - k - B], in long double.
inline std::vector<double> filtered(const std::vector<double>& u, const CStageFilter& filter) {
  std::vector<double> y(u.size());
  for (std::int64_t t = 0; t < static_cast<std::int64_t>(u.size()); ++t) {
    long double sum = 0.0L;
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(filter.taps.size()); ++k) {
      const std::int64_t at = t - k - filter.blockLatency;
      if (at < 0) break;
      sum += static_cast<long double>(filter.taps[static_cast<std::size_t>(k)]) *
             u[static_cast<std::size_t>(at)];
    }
    y[static_cast<std::size_t>(t)] = static_cast<double>(sum);
  }
  return y;
}

}  // namespace qln::test

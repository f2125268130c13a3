#pragma once

#include <cstdint>

namespace qln {

// The high-resolution counter and the process-wide start reference that
// timing log lines are measured from. [any thread]
class CClock {
 public:
  // Counter value now, in counts of frequency().
  static std::uint64_t counter();
  // Counts per second.
  static std::uint64_t frequency();
  // Counter value taken when the module was loaded.
  static std::uint64_t startReference();
  // Seconds between two counter values.
  static double seconds(std::uint64_t from, std::uint64_t to);
  // Seconds since the start reference.
  static double secondsSinceStart();
};

}  // namespace qln

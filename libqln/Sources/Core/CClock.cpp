/*
 * Reads std::chrono::steady_clock as a nanosecond counter, so frequency is fixed at one billion,
 * and converts counter differences to seconds.
 */
#include "Core/CClock.h"

#include <chrono>

namespace qln {

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t readCounter() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
          .count());
}

// Taken during static initialisation, that is when the module is loaded.
const std::uint64_t gStartReference = readCounter();

}  // namespace

std::uint64_t CClock::counter() {
  return readCounter();
}

std::uint64_t CClock::frequency() {
  constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
  return kNanosecondsPerSecond;
}

std::uint64_t CClock::startReference() {
  return gStartReference;
}

double CClock::seconds(std::uint64_t from, std::uint64_t to) {
  // The signed cast makes an earlier "to" give negative seconds: from 3e9 to 1e9 gives -2.0, not a
  // huge value.
  return static_cast<double>(static_cast<std::int64_t>(to - from)) /
         static_cast<double>(frequency());
}

double CClock::secondsSinceStart() {
  return seconds(gStartReference, counter());
}

}  // namespace qln

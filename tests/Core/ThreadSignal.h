#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qln::test {

// A count that threads raise and tests wait on, with a timeout generous
// enough for a loaded machine, so that no test depends on real time.
class ThreadSignal {
 public:
  static constexpr std::chrono::seconds kGenerous{10};

  void raise() {
    {
      std::lock_guard<std::mutex> guard(lock);
      ++count;
    }
    changed.notify_all();
  }

  // True once the count has reached `atLeast`; false after `timeout`.
  bool waitFor(int atLeast, std::chrono::milliseconds timeout = kGenerous) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, timeout, [&] { return count >= atLeast; });
  }

  int value() {
    std::lock_guard<std::mutex> guard(lock);
    return count;
  }

 private:
  std::mutex lock;
  std::condition_variable changed;
  int count = 0;
};

}  // namespace qln::test

#pragma once

#include <atomic>
#include <mutex>

namespace qln {

// A mutex that is tried a number of times before the caller waits on it,
// for sections so short that sleeping costs more than spinning. Meets the
// Lockable requirements, so std::lock_guard works with it. [any thread]
class CSpinMutex {
 public:
  explicit CSpinMutex(int spinCount) : spins(spinCount) {}
  CSpinMutex(const CSpinMutex&) = delete;
  CSpinMutex& operator=(const CSpinMutex&) = delete;

  void lock() {
    for (int i = 0; i < spins; ++i) {
      if (mutex.try_lock()) return;
    }
    mutex.lock();
  }
  bool try_lock() { return mutex.try_lock(); }
  void unlock() { mutex.unlock(); }

 private:
  const int spins;
  std::mutex mutex;
};

}  // namespace qln

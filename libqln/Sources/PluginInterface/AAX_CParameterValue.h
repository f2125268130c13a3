#pragma once

#include <atomic>

namespace qln {

// A parameter's current real value, read and written from any thread
// without a lock.
template <typename T>
class AAX_CParameterValue {
 public:
  static_assert(std::atomic<T>::is_always_lock_free, "read on the audio thread");

  explicit AAX_CParameterValue(T initial) : current(initial) {}
  AAX_CParameterValue(const AAX_CParameterValue&) = delete;
  AAX_CParameterValue& operator=(const AAX_CParameterValue&) = delete;

  T get() const noexcept { return current.load(std::memory_order_relaxed); }
  void set(T value) noexcept { current.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> current;
};

}  // namespace qln

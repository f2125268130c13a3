#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace qln {

class CAudioWrapper;

// Carries what run() reads from the control ports to the parameters, which
// only a thread that may wait can change. The audio thread stores the
// newest plain value of each changed control and marks it, then wakes a
// thread of the instance's own once for the whole block; that thread
// applies the marks through the external parameters and gives the wrapper
// its idle time. A control that changes again before
// it is applied is applied once, at its newest value. The thread sleeps
// while nothing happens; waking it is an atomic store and a futex wake,
// which neither allocates nor waits.
class CLV2ControlHandOver {
 public:
  // `controls` external parameters of `wrapper`, in list order.
  CLV2ControlHandOver(CAudioWrapper& wrapper, std::size_t controls);
  ~CLV2ControlHandOver();
  CLV2ControlHandOver(const CLV2ControlHandOver&) = delete;
  CLV2ControlHandOver& operator=(const CLV2ControlHandOver&) = delete;

  // Starts the thread. [host main thread]
  void start();
  // Marks a change without waking the thread: wakeUp() hands over every
  // mark made since. [audio thread]
  void postControl(std::size_t index, float plain) noexcept;
  void postOffline(bool offline) noexcept;
  // Has the thread apply the marks and give the wrapper its idle time (a
  // latency change to publish, too). [audio thread]
  void wakeUp() noexcept;
  // How often wakeUp() ran. [any thread]
  std::uint64_t wakeCount() const noexcept { return wakes.load(std::memory_order_relaxed); }
  // Applies what is marked now, on the calling thread. [host main thread]
  void applyPending();

 private:
  void loop();

  CAudioWrapper& target;
  std::size_t count;
  std::unique_ptr<std::atomic<float>[]> values;
  std::unique_ptr<std::atomic<bool>[]> marks;
  std::atomic<bool> offlineMarked{false};
  std::atomic<bool> offlineValue{false};
  std::atomic<bool> stopping{false};
  // An int, so waiting and waking use the platform's futex directly.
  std::atomic<int> awake{0};
  std::atomic<std::uint64_t> wakes{0};
  // Keeps the instance's thread and the host's calls from applying at once.
  std::mutex applying;
  std::thread worker;
};

}  // namespace qln

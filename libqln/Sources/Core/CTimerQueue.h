#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "Core/CPeriodicTimerSource.h"

namespace qln {

// Periodic timers run on one thread of the queue's own. The thread starts
// with the first timer (or start()) and ends with shutdown(). A timer that
// falls behind skips the periods it missed instead of firing in a burst.
// Callbacks run one at a time on the queue's thread; they must not call
// shutdown().
//
// The process-wide queue, instance(), carries the high-precision timers of
// CTimerQueued. The application calls instance().start() when it starts
// (optional: the first timer starts it too) and instance().shutdown() before
// the module unloads, since a thread cannot be joined safely from static
// destruction. [host main thread] for start and shutdown; [any thread] for
// the timer operations.
class CTimerQueue : public CPeriodicTimerSource {
 public:
  CTimerQueue() = default;
  // Shuts the queue down.
  ~CTimerQueue() override;
  CTimerQueue(const CTimerQueue&) = delete;
  CTimerQueue& operator=(const CTimerQueue&) = delete;

  // The process-wide queue; never destroyed.
  static CTimerQueue& instance();

  // Opens the queue (again, after a shutdown) and starts its thread. Returns
  // 0 or the platform's error code of the thread creation.
  int start();
  // Deletes every timer, waiting for a running callback, and ends the thread.
  // Until start() is called again, no timer can be created.
  void shutdown();

  bool isAvailable() const override;
  // Fails with the thread creation's code, or with operation_canceled after
  // a shutdown.
  int createTimer(std::uint32_t dueMs, std::uint32_t periodMs, CCallback callback,
                  CTimerId& id) override;
  // Waits for the timer's running callback unless called from a callback,
  // which may delete any timer, its own included.
  void deleteTimer(CTimerId id) override;

 private:
  using CClockType = std::chrono::steady_clock;

  struct CEntry {
    CClockType::time_point due;
    CClockType::duration period;
    // Shared so that the thread can run it with the lock released while the
    // entry may be erased.
    std::shared_ptr<const CCallback> callback;
  };

  int startThreadLocked();
  void runLoop();
  // The entry due first (lowest id on a tie); timers is not empty.
  std::map<CTimerId, CEntry>::iterator earliestLocked();
  static void reschedule(CEntry& entry, CClockType::time_point now);

  mutable std::mutex lock;
  // Wakes the queue's thread (new timer, shutdown) and deleters waiting for a
  // callback to end.
  std::condition_variable wake;
  std::thread worker;
  // Kept apart from `worker`, which shutdown() moves out before joining while
  // a callback may still ask whether it runs on the queue's thread.
  std::thread::id workerId;
  std::map<CTimerId, CEntry> timers;
  CTimerId nextId = 1;
  // The timer whose callback runs now; 0 for none.
  CTimerId runningId = 0;
  bool closed = false;
  bool stopping = false;
};

}  // namespace qln

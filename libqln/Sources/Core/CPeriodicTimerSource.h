#pragma once

#include <cstdint>
#include <functional>

namespace qln {

// Something that runs periodic timers: the process-wide timer queue
// (CTimerQueue) for high-precision timers, and the editor's window layer for
// window timers, which it installs with CTimerQueued::setWindowTimerSource.
// Codes returned are 0 on success or the platform's error code.
class CPeriodicTimerSource {
 public:
  using CCallback = std::function<void()>;
  using CTimerId = std::uint64_t;

  virtual ~CPeriodicTimerSource() = default;

  // False when no timer can be created at all (the source is shut down).
  virtual bool isAvailable() const = 0;
  // Starts a timer that calls `callback` after `dueMs` milliseconds and then
  // every `periodMs` milliseconds (at least 1) on the source's own thread.
  virtual int createTimer(std::uint32_t dueMs, std::uint32_t periodMs, CCallback callback,
                          CTimerId& id) = 0;
  // Once this returns the timer's callback is not running and never runs
  // again, so its captures may be destroyed. Unknown ids are ignored.
  virtual void deleteTimer(CTimerId id) = 0;
};

}  // namespace qln

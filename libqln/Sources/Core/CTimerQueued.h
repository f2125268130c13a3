#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <system_error>

#include "Core/CClassDecl.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CPeriodicTimerSource.h"

namespace qln {

// A timer object (`core:timer`): notifies the listeners of its `tick` event
// `fps` times a second and never lets ticks pile up faster than they are
// handled. At most one tick is outstanding; a handler that took n intervals
// makes the timer drop the next n callbacks; a tick still outstanding after
// kStallSeconds no longer holds the next one back.
//
// Delivery: the timer's callback runs on its source's thread and posts the
// event "sys-tick" (parameter name = "timer") to the timer through CSystem,
// so the tick listeners run on the thread that dispatches the system queue,
// the editor thread.
//
// Sources: with `is-high-precision` true the timer runs on the process-wide
// CTimerQueue; otherwise on the window-timer source that the editor's window
// layer installs with setWindowTimerSource(). Without one, starting a window
// timer fails with kMsgCreateTimerHWND and kErrorNoWindow.
//
// The timer starts when the object is initialised; later changes of `fps` or
// `is-high-precision` restart it. [editor thread] unless tagged otherwise.
class CTimerQueued : public CObject {
 public:
  static constexpr const char* kTag = "core:timer";
  static constexpr const char* kAttrFps = "fps";
  // Seconds between ticks; another way to set `fps`. Empty changes nothing.
  static constexpr const char* kAttrInterval = "interval";
  static constexpr const char* kAttrIsHighPrecision = "is-high-precision";
  // Notified to listeners once per tick that is let through.
  static constexpr const char* kEventTick = "tick";
  // Posted by the timer's callback to the timer itself.
  static constexpr const char* kEventSysTick = "sys-tick";
  static constexpr const char* kParamName = "name";
  static constexpr const char* kSysTickName = "timer";

  static constexpr double kMinFps = 0.001;
  static constexpr double kMaxFps = 1000.0;
  // An outstanding tick older than this lets the next callback through, so a
  // lost or stuck tick cannot stop the timer.
  static constexpr double kStallSeconds = 2.0;
  // The code of a window timer started while no window-timer source is
  // installed: the window that would own it does not exist.
  static constexpr int kErrorNoWindow = static_cast<int>(std::errc::no_such_device);

  static constexpr const char* kMsgCreateTimerQueue =
      "@qlnstr_CTimerQueued_initTimer_createTimerQueue Timer queue creation error.";
  static constexpr const char* kMsgCreateTimer =
      "@qlnstr_CTimerQueued_initTimer_createTimer Timer creation error %1.";
  static constexpr const char* kMsgCreateTimerHWND =
      "@qlnstr_CTimerQueued_initTimer_createTimerHWND Timer creation error %1.";

  // The counter the tick arithmetic reads; replaced in tests.
  class CCounterSource {
   public:
    virtual ~CCounterSource() = default;
    virtual std::uint64_t counter() const = 0;
    // Counts per second.
    virtual std::uint64_t frequency() const = 0;
  };

  CTimerQueued();
  // Stops the timer (waiting for a running callback) and drops its posted ticks.
  ~CTimerQueued() override;

  static void declare(CClassDecl& decl);
  // The creator table of this group, {core:timer}, ended by a null record.
  static const CCreatorRecord* creators();

  // The sources timers start on from now on; null uninstalls. Each returns
  // the source it replaces. Not owned. [editor thread], while no timer runs
  // on the replaced source.
  static CPeriodicTimerSource* setHighPrecisionSource(CPeriodicTimerSource* source);
  static CPeriodicTimerSource* setWindowTimerSource(CPeriodicTimerSource* source);

  // Makes the timer child `name` of `owner` from the owner's attributes
  // `timer-tag` (kTag when empty) and `fps` (when set), routes its "tick" to
  // the owner's event `ownerEvent` and starts it. A tag that makes no timer
  // fails with CObject::kMsgAttrCastError and leaves no child. [editor thread]
  static CErrorPtr createChildOf(CObject& owner, std::string_view name, const char* ownerEvent,
                                 CTimerQueued*& made);

  CErrorPtr init() override;

  // Before the timer starts. Not owned; null restores the system counter.
  void setCounterSource(const CCounterSource* source);

  // Seconds; 0 until `fps` or `interval` is set.
  double interval() const { return intervalSeconds; }
  bool isRunning() const { return runningSource != nullptr; }

  // What the timer's source calls each period. [timer thread] or [editor thread]
  void timerCallback();
  // Runs the tick for the listeners and sets how many callbacks to drop.
  CErrorPtr handleTick();

 private:
  // std::mutex for its try_lock, which the sanitizers understand; spinning
  // keeps the timer thread from sleeping in the kernel over a few stores.
  class CSpinLock {
   public:
    void lock();
    void unlock() { mutex.unlock(); }

   private:
    std::mutex mutex;
  };

  CErrorPtr setFps(std::string_view value);
  CErrorPtr setInterval(std::string_view value);
  CErrorPtr setHighPrecision(std::string_view value);
  CErrorPtr onSysTick(CEventParams& params, CObject* sender);

  CErrorPtr changeInterval(double newFps);
  CErrorPtr initTimer();
  CErrorPtr startOn(CPeriodicTimerSource& source, const char* failureMessage);
  void stopTimer();
  bool isStarted() const { return lifeState() >= kStateInitialised; }
  double secondsBetween(std::uint64_t from, std::uint64_t to) const;

  const CCounterSource* counterSource;
  double intervalSeconds = 0.0;
  bool highPrecision = false;
  // The source the running timer was created on; null when none runs.
  CPeriodicTimerSource* runningSource = nullptr;
  CPeriodicTimerSource::CTimerId timerId = 0;

  // Shared between timerCallback() and handleTick(), under tickLock.
  CSpinLock tickLock;
  bool ready = true;
  long skipCount = 0;
  std::uint64_t lastTickTime = 0;
};

}  // namespace qln

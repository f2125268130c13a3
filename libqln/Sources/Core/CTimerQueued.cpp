/*
 * Implements the `core:timer` object. Setting `fps` or `interval` clamps the rate and, once the
 * object is initialised, restarts the periodic timer through initTimer() and startOn(). Each
 * period the source's thread calls timerCallback(). Under tickLock, it lets a tick through only
 * when the previous tick was handled or is older than kStallSeconds, and no skips remain.
 * onSysTick() then runs handleTick() on the dispatching thread. handleTick() notifies the
 * listeners, frees the next tick and sets skipCount from how long they took.
 */
#include "Core/CTimerQueued.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "Core/CAttrValue.h"
#include "Core/CClock.h"
#include "Core/CDataNode.h"
#include "Core/CSystem.h"
#include "Core/CTimerQueue.h"

namespace qln {

namespace {

constexpr double kMillisecondsPerSecond = 1000.0;
// Two intervals closer than this, relative to their size, are the same: a
// value that went through text and back does not restart the timer.
constexpr double kSameIntervalTolerance = std::numeric_limits<double>::epsilon();

// The default counter source; its one instance, gSystemCounter, serves every timer whose counter
// was not replaced.
class CSystemCounter : public CTimerQueued::CCounterSource {
 public:
  std::uint64_t counter() const override { return CClock::counter(); }
  std::uint64_t frequency() const override { return CClock::frequency(); }
};

const CSystemCounter gSystemCounter;

std::atomic<CPeriodicTimerSource*>& highPrecisionSource() {
  static std::atomic<CPeriodicTimerSource*> source{&CTimerQueue::instance()};
  return source;
}

std::atomic<CPeriodicTimerSource*> gWindowTimerSource{nullptr};

// A relative comparison: equal when the gap is at most epsilon times the sum of magnitudes. For
// 0.1 and 0.2 that bound is far below 0.1, so they differ.
bool sameInterval(double a, double b) {
  return (std::fabs(a) + std::fabs(b)) * kSameIntervalTolerance >= std::fabs(a - b);
}

}  // namespace

void CTimerQueued::CSpinLock::lock() {
  while (!mutex.try_lock()) std::this_thread::yield();
}

CTimerQueued::CTimerQueued() : counterSource(&gSystemCounter) {
  // Also usable when made in code rather than from its tag.
  static const CClassDecl* own = [] {
    auto* decl = new CClassDecl();
    declare(*decl);
    return decl;
  }();
  setClassDecl(*own);
}

CTimerQueued::~CTimerQueued() {
  // In this order: once the timer is deleted nothing posts to this object.
  stopTimer();
  CSystem::cancelEvents(*this);
}

void CTimerQueued::declare(CClassDecl& decl) {
  CObject::declare(decl);
  decl.addAttrMethod<&CTimerQueued::setFps>(kAttrFps, QLN_HERE);
  decl.addAttrMethod<&CTimerQueued::setInterval>(kAttrInterval, QLN_HERE);
  decl.addAttrMethod<&CTimerQueued::setHighPrecision>(kAttrIsHighPrecision, QLN_HERE);
  decl.addEventMethod<&CTimerQueued::onSysTick>(kEventSysTick);
}

const CCreatorRecord* CTimerQueued::creators() {
  static const CCreatorRecord kTable[] = {
      {kTag, &createObjectOf<CTimerQueued>, &CTimerQueued::declare},
      {nullptr, nullptr, nullptr},
  };
  return kTable;
}

CPeriodicTimerSource* CTimerQueued::setHighPrecisionSource(CPeriodicTimerSource* source) {
  return highPrecisionSource().exchange(source);
}

CPeriodicTimerSource* CTimerQueued::setWindowTimerSource(CPeriodicTimerSource* source) {
  return gWindowTimerSource.exchange(source);
}

CErrorPtr CTimerQueued::createChildOf(CObject& owner, std::string_view name, const char* ownerEvent,
                                      CTimerQueued*& made) {
  static constexpr const char* kAttrTimerTag = "timer-tag";
  std::string tag = owner.getAttr(kAttrTimerTag);
  if (tag.empty()) tag = kTag;
  CDataNode node(tag, std::string(name));
  // Without `fps` the child keeps interval 0, so initialize() succeeds but no timer runs until
  // `fps` or `interval` is set.
  if (owner.hasAttr(kAttrFps)) node.attr(kAttrFps, owner.getAttr(kAttrFps));
  CObject* created = nullptr;
  QLN_TRY(owner.createChild(node, &created));
  auto* timer = dynamic_cast<CTimerQueued*>(created);
  if (!timer) {
    // The error is built first because it reads created->fullName(), which must happen before the
    // child is released.
    CErrorPtr error = QLN_ERROR(kMsgAttrCastError, kAttrTimerTag, tag, created->fullName());
    owner.releaseChild(*created).report();
    return error;
  }
  // Routed before initialize(), which starts a timer due at once, so the first tick already
  // reaches the owner's event.
  owner.listenObject(*timer, kEventTick, owner, ownerEvent);
  QLN_TRY(timer->initialize());
  made = timer;
  return nullptr;
}

CErrorPtr CTimerQueued::init() {
  QLN_TRY(CObject::init());
  QLN_TRY(initTimer());
  return nullptr;
}

void CTimerQueued::setCounterSource(const CCounterSource* source) {
  counterSource = source ? source : &gSystemCounter;
}

// ---- Attributes ----

CErrorPtr CTimerQueued::setFps(std::string_view value) {
  QLN_TRY(changeInterval(CAttrValue(std::string(value)).asDouble()));
  return nullptr;
}

CErrorPtr CTimerQueued::setInterval(std::string_view value) {
  if (value.empty()) return nullptr;
  // The value is seconds, inverted to a rate: "0.05" gives 20 fps, and "0" gives infinity, which
  // changeInterval() clamps to kMaxFps.
  QLN_TRY(changeInterval(1.0 / CAttrValue(std::string(value)).asDouble()));
  return nullptr;
}

CErrorPtr CTimerQueued::setHighPrecision(std::string_view value) {
  const bool requested = CAttrValue(std::string(value)).asBool();
  if (requested == highPrecision) return nullptr;
  highPrecision = requested;
  if (isStarted()) QLN_TRY(initTimer());
  return nullptr;
}

CErrorPtr CTimerQueued::changeInterval(double newFps) {
  // Also maps NaN, from text that is not a number, to the slowest rate.
  const double clamped = newFps >= kMinFps ? std::min(newFps, kMaxFps) : kMinFps;
  const double newInterval = 1.0 / clamped;
  if (sameInterval(newInterval, intervalSeconds)) return nullptr;
  intervalSeconds = newInterval;
  if (isStarted()) QLN_TRY(initTimer());
  return nullptr;
}

// ---- Timer ----

CErrorPtr CTimerQueued::initTimer() {
  // At most one timer runs per object: any earlier one is deleted on its source before a new one
  // is created.
  stopTimer();
  // Interval 0 means no rate was ever set; the object stays stopped, and this is not an error.
  if (intervalSeconds <= 0.0) return nullptr;
  if (highPrecision) {
    CPeriodicTimerSource* queue = highPrecisionSource().load();
    if (!queue || !queue->isAvailable()) return QLN_ERROR(kMsgCreateTimerQueue);
    QLN_TRY(startOn(*queue, kMsgCreateTimer));
    return nullptr;
  }
  CPeriodicTimerSource* windows = gWindowTimerSource.load();
  if (!windows) return QLN_ERROR(kMsgCreateTimerHWND, kErrorNoWindow);
  QLN_TRY(startOn(*windows, kMsgCreateTimerHWND));
  return nullptr;
}

CErrorPtr CTimerQueued::startOn(CPeriodicTimerSource& source, const char* failureMessage) {
  {
    // Reset before createTimer() because the first callback is due at once and may run on the
    // source's thread before createTimer() returns.
    std::lock_guard<CSpinLock> guard(tickLock);
    ready = true;
    skipCount = 0;
  }
  // Example: 60 fps is 16.67 ms, rounded to 17; kMinFps gives 1,000,000 ms, well inside uint32.
  const auto periodMs =
      static_cast<std::uint32_t>(std::lround(intervalSeconds * kMillisecondsPerSecond));
  constexpr std::uint32_t kDueNow = 0;
  if (const int code = source.createTimer(
          kDueNow, periodMs, [this] { timerCallback(); }, timerId)) {
    return QLN_ERROR(failureMessage, code);
  }
  runningSource = &source;
  return nullptr;
}

void CTimerQueued::stopTimer() {
  if (!runningSource) return;
  runningSource->deleteTimer(timerId);
  runningSource = nullptr;
}

void CTimerQueued::timerCallback() {
  const std::uint64_t now = counterSource->counter();
  {
    std::lock_guard<CSpinLock> guard(tickLock);
    // A tick still outstanding holds this callback back unless it was let through at least
    // kStallSeconds ago. With a handler stuck for 3 s, the first callback after 2 s passes.
    if (!ready && secondsBetween(lastTickTime, now) < kStallSeconds) return;
    if (skipCount >= 1) {
      --skipCount;
      return;
    }
    ready = false;
    lastTickTime = now;
  }
  CSystem::sendEvent(*this, kEventSysTick, {{kParamName, kSysTickName}}).report();
}

CErrorPtr CTimerQueued::handleTick() {
  const std::uint64_t started = counterSource->counter();
  CErrorPtr failed = notifyListeners(kEventTick);
  const std::uint64_t ended = counterSource->counter();
  {
    // A failing handler still frees the next tick.
    std::lock_guard<CSpinLock> guard(tickLock);
    ready = true;
    // Example: interval 0.01 s and handlers taking 0.034 s give lround(3.4) = 3 callbacks dropped;
    // 0.004 s gives 0.
    skipCount =
        intervalSeconds > 0.0 ? std::lround(secondsBetween(started, ended) / intervalSeconds) : 0;
  }
  if (failed) return QLN_PASS(failed);
  return nullptr;
}

CErrorPtr CTimerQueued::onSysTick(CEventParams&, CObject*) {
  QLN_TRY(handleTick());
  return nullptr;
}

// The unsigned difference wraps; read as signed, a counter that stepped back gives a negative
// span, which never counts as stalled.
double CTimerQueued::secondsBetween(std::uint64_t from, std::uint64_t to) const {
  // Signed, as CClock::seconds does, should the counter step back.
  return static_cast<double>(static_cast<std::int64_t>(to - from)) /
         static_cast<double>(counterSource->frequency());
}

}  // namespace qln

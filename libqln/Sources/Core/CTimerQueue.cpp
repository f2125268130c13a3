/*
 * One worker thread runs periodic callbacks held in a map keyed by timer id, with all state under
 * one mutex. createTimer() starts the thread when needed and adds an entry. runLoop() sleeps on
 * the condition variable until the earliest due time, moves that entry's due time forward, and
 * runs its callback with the lock released. deleteTimer() waits until the removed timer's callback
 * is not running. shutdown() clears every timer and joins the thread; start() opens the queue
 * again.
 */
#include "Core/CTimerQueue.h"

#include <system_error>
#include <utility>

namespace qln {

namespace {

// Returned by createTimer() after shutdown().
constexpr int kErrorShutDown = static_cast<int>(std::errc::operation_canceled);

}  // namespace

CTimerQueue::~CTimerQueue() {
  shutdown();
}

CTimerQueue& CTimerQueue::instance() {
  // Never destroyed: its thread must be ended by shutdown(), not by static
  // destruction.
  static CTimerQueue* queue = new CTimerQueue();
  return *queue;
}

int CTimerQueue::start() {
  std::lock_guard<std::mutex> guard(lock);
  closed = false;
  return startThreadLocked();
}

void CTimerQueue::shutdown() {
  // The worker is moved out under the lock and joined outside it, because runLoop needs the lock
  // to see `stopping` and return.
  std::thread ending;
  {
    std::lock_guard<std::mutex> guard(lock);
    closed = true;
    stopping = true;
    timers.clear();
    ending = std::move(worker);
  }
  wake.notify_all();
  // The thread finishes a running callback before it sees `stopping`.
  if (ending.joinable()) ending.join();
  std::lock_guard<std::mutex> guard(lock);
  // Reset only after the join, so a thread started later does not leave its loop at once.
  stopping = false;
  workerId = {};
}

bool CTimerQueue::isAvailable() const {
  std::lock_guard<std::mutex> guard(lock);
  return !closed;
}

int CTimerQueue::createTimer(std::uint32_t dueMs, std::uint32_t periodMs, CCallback callback,
                             CTimerId& id) {
  std::unique_lock<std::mutex> guard(lock);
  if (closed) return kErrorShutDown;
  if (const int code = startThreadLocked()) return code;
  id = nextId++;
  // A period of 0 becomes 1 ms, so reschedule() never divides by a zero period.
  const CClockType::duration period = std::chrono::milliseconds(periodMs > 0 ? periodMs : 1);
  timers.emplace(id, CEntry{CClockType::now() + std::chrono::milliseconds(dueMs), period,
                            std::make_shared<const CCallback>(std::move(callback))});
  guard.unlock();
  wake.notify_all();
  return 0;
}

void CTimerQueue::deleteTimer(CTimerId id) {
  std::unique_lock<std::mutex> guard(lock);
  timers.erase(id);
  // A callback deleting a timer is already on the queue's thread: nothing
  // else can be running.
  if (std::this_thread::get_id() == workerId) return;
  // Blocks while this timer's callback runs on the worker. runLoop notifies after each callback,
  // so on return the callback is no longer running, and its entry is already gone.
  wake.wait(guard, [&] { return runningId != id; });
}

int CTimerQueue::startThreadLocked() {
  if (worker.joinable()) return 0;
  try {
    worker = std::thread([this] { runLoop(); });
    workerId = worker.get_id();
  } catch (const std::system_error& failure) {
    return failure.code().value();
  }
  return 0;
}

void CTimerQueue::runLoop() {
  std::unique_lock<std::mutex> guard(lock);
  while (!stopping) {
    if (timers.empty()) {
      wake.wait(guard);
      continue;
    }
    const auto next = earliestLocked();
    const CClockType::time_point now = CClockType::now();
    // A copy: the entry may be erased while the thread waits.
    const CClockType::time_point due = next->second.due;
    // The wait ends early on notify, when a timer is added or removed, and the loop then
    // recomputes the earliest entry.
    if (now < due) {
      wake.wait_until(guard, due);
      continue;
    }
    const CTimerId id = next->first;
    const std::shared_ptr<const CCallback> callback = next->second.callback;
    // The entry is moved forward before the lock is released, so it cannot be picked again while
    // its callback runs.
    reschedule(next->second, now);
    // Set before unlocking, so a concurrent deleteTimer() sees the callback as running.
    runningId = id;
    guard.unlock();
    (*callback)();
    guard.lock();
    runningId = 0;
    wake.notify_all();
  }
}

std::map<CPeriodicTimerSource::CTimerId, CTimerQueue::CEntry>::iterator
CTimerQueue::earliestLocked() {
  // A linear scan: the map is ordered by id, not by due time.
  auto earliest = timers.begin();
  for (auto entry = timers.begin(); entry != timers.end(); ++entry) {
    if (entry->second.due < earliest->second.due) earliest = entry;
  }
  return earliest;
}

void CTimerQueue::reschedule(CEntry& entry, CClockType::time_point now) {
  // Missed periods are skipped rather than run in a burst. With due 100, period 30 and now 170,
  // missed is 70 / 30 = 2, so due becomes 100 + 3 × 30 = 190, the first slot after now. With now
  // equal to due, it becomes due plus one period.
  const auto missed = (now - entry.due) / entry.period;
  entry.due += (missed + 1) * entry.period;
}

}  // namespace qln

/*
 * One heap-allocated queue, guarded by a single mutex, holds events posted to objects. sendEvent
 * appends an event with a rising sequence number and wakes waiters. dispatchPending runs, one at a
 * time and with the lock released, the events posted before it started. cancelEvents removes a
 * target's entries. shutdown and open switch whether posts are accepted.
 */
#include "Core/CSystem.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "Core/CObject.h"

namespace qln {

namespace {

// The code carried by kMsgPostMessage when a post is refused after shutdown.
constexpr int kErrorShutDown = static_cast<int>(std::errc::operation_canceled);

struct CPostedEvent {
  // Tells the events queued before a dispatch from those posted during it.
  std::uint64_t sequence;
  CObject* target;
  std::string event;
  CEventParams params;
};

struct CEventQueue {
  std::mutex lock;
  std::condition_variable posted;
  std::deque<CPostedEvent> events;
  std::uint64_t nextSequence = 0;
  bool closed = false;
};

CEventQueue& queue() {
  // Never destroyed: objects released during static destruction still cancel.
  static CEventQueue* shared = new CEventQueue();
  return *shared;
}

}  // namespace

CErrorPtr CSystem::sendEvent(CObject& target, std::string_view event, CEventParams params) {
  CEventQueue& shared = queue();
  {
    std::lock_guard<std::mutex> guard(shared.lock);
    // Checked under the lock, so a post racing shutdown() either lands before the clear or is
    // refused.
    if (shared.closed) return QLN_ERROR(kMsgPostMessage, kErrorShutDown);
    shared.events.push_back(
        {shared.nextSequence++, &target, std::string(event), std::move(params)});
  }
  // The notify comes after the lock is released, so a woken waiter does not block on it at once.
  shared.posted.notify_all();
  return nullptr;
}

std::size_t CSystem::dispatchPending() {
  CEventQueue& shared = queue();
  std::unique_lock<std::mutex> guard(shared.lock);
  // A snapshot of the next sequence number. If it is 5 on entry, events 0 to 4 run, and one posted
  // by a handler gets 5 and waits for the next call.
  const std::uint64_t end = shared.nextSequence;
  std::size_t ran = 0;
  // One at a time, so that a handler that destroys another target cancels
  // that target's events before they are taken.
  while (!shared.events.empty() && shared.events.front().sequence < end) {
    CPostedEvent posted = std::move(shared.events.front());
    shared.events.pop_front();
    // The lock is released while the handler runs, so the handler can post or cancel events
    // without blocking on it.
    guard.unlock();
    posted.target->runEvent(posted.event, posted.params).report();
    ++ran;
    guard.lock();
  }
  return ran;
}

bool CSystem::waitForEvents(std::chrono::milliseconds timeout) {
  CEventQueue& shared = queue();
  std::unique_lock<std::mutex> guard(shared.lock);
  // The predicate returns at once when events are already queued and guards against spurious
  // wake-ups. The result is false only on timeout with the queue still empty.
  return shared.posted.wait_for(guard, timeout, [&] { return !shared.events.empty(); });
}

void CSystem::cancelEvents(const CObject& target) {
  CEventQueue& shared = queue();
  std::lock_guard<std::mutex> guard(shared.lock);
  std::erase_if(shared.events,
                [&](const CPostedEvent& posted) { return posted.target == &target; });
}

void CSystem::shutdown() {
  CEventQueue& shared = queue();
  std::lock_guard<std::mutex> guard(shared.lock);
  shared.closed = true;
  // Queued events are dropped without being run, and their targets are not told.
  shared.events.clear();
}

void CSystem::open() {
  CEventQueue& shared = queue();
  std::lock_guard<std::mutex> guard(shared.lock);
  // Events dropped by the shutdown stay dropped.
  shared.closed = false;
}

}  // namespace qln

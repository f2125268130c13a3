#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "Core/CClassDecl.h"
#include "Core/CError.h"

namespace qln {

class CObject;

// The process-wide system event queue: events posted to objects from any
// thread but the audio thread, run later on the thread that dispatches the
// queue (the editor thread's loop; tests pump it). Posting takes a lock and
// allocates, so it is not for the audio thread.
//
// Safe handle: the queue holds a target's address only until the target is
// destroyed. A class whose objects receive posted events calls
// cancelEvents(*this) in its destructor, after it has stopped whatever posts
// to it, so no queued event outlives its target.
class CSystem {
 public:
  static constexpr const char* kMsgPostMessage =
      "@qlnstr_CSystem_sendEvent_PostMessage Post message error %1.";

  CSystem() = delete;

  // Queues `event` with `params` for `target`. Fails with kMsgPostMessage and
  // operation_canceled's code after shutdown(). [any thread, not the audio thread]
  static CErrorPtr sendEvent(CObject& target, std::string_view event, CEventParams params);
  // Runs, in posting order, the events queued before the call, through each
  // target's runEvent; events posted meanwhile wait for the next call. A
  // handler's error is written to the debug log. Returns how many ran.
  // [editor thread]
  static std::size_t dispatchPending();
  // Blocks until an event is queued or `timeout` passes; true when one is.
  // For an editor loop without a platform message queue. [editor thread]
  static bool waitForEvents(std::chrono::milliseconds timeout);
  // Drops the events queued for `target`. [any thread, the target's own]
  static void cancelEvents(const CObject& target);

  // Drops what is queued and refuses further posts, at application shutdown.
  // [host main thread]
  static void shutdown();
  // Accepts posts again after a shutdown (the queue starts open).
  // [host main thread]
  static void open();
};

}  // namespace qln

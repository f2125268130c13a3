#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "Core/CError.h"

namespace qln {

// A thread of the framework's own: derived classes implement threadProc(),
// the code the thread runs. The owner starts it with runThread() and waits
// for its end with waitForEnd(); a derived class makes its threadProc()
// return and calls waitForEnd() in its own destructor, before its members
// go. [any thread, the owner's] unless tagged otherwise.
class CThread {
 public:
  static constexpr const char* kMsgAlreadyRunning =
      "@qlnstr_CThread_runThread_AlreadyRunning Thread is already running.";
  static constexpr const char* kMsgCreateThreadError =
      "@qlnstr_CThread_runThread_createThreadError Thread creation error %1.";
  static constexpr const char* kLogPriorityRefused =
      "Thread '%s' runs at normal priority: time-critical priority was refused.";

  CThread() = default;
  // Waits for the thread's end.
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;
  CThread(CThread&&) = delete;
  CThread& operator=(CThread&&) = delete;

  // Starts threadProc() on a new thread. Fails with kMsgAlreadyRunning while
  // the previous run has not returned, or with kMsgCreateThreadError and the
  // platform's code. With `highPriority` the thread asks for time-critical
  // priority; a refusal is logged, not an error. A name set before is given
  // to the platform thread.
  CErrorPtr runThread(bool highPriority);
  // Returns once threadProc() has returned; at once when no thread was run.
  void waitForEnd();

  // From runThread() until threadProc() returns. [any thread]
  bool isRunning() const { return running.load(); }
  // The id of the last run's thread, kept after its end; the default id
  // before the first run.
  std::thread::id id() const { return threadId; }
  // Set before runThread(); empty leaves the platform's default.
  void setName(std::string_view newName) { threadName = newName; }
  const std::string& name() const { return threadName; }
  // The last runThread()'s request.
  bool isHighPriority() const { return highPriorityRequested; }

 protected:
  // The thread's code. [any thread, the one this object starts]
  virtual void threadProc() = 0;

 private:
  void entry();

  std::thread handle;
  std::thread::id threadId;
  std::atomic<bool> running{false};
  std::string threadName;
  bool highPriorityRequested = false;
};

}  // namespace qln

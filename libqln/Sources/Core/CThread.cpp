/*
 * Runs a derived class's threadProc() on a std::thread. runThread() claims the running flag, joins
 * an earlier finished run, starts the thread, then applies priority and name. entry() clears the
 * flag when threadProc() returns.
 */
#include "Core/CThread.h"

#include <system_error>

#include "Core/CDebugLog.h"
#include "Core/CThreadPlatform.h"

namespace qln {

CThread::~CThread() {
  waitForEnd();
}

CErrorPtr CThread::runThread(bool highPriority) {
  // The exchange tests and sets in one step, so two concurrent calls cannot both start a thread.
  if (running.exchange(true)) return QLN_ERROR(kMsgAlreadyRunning);
  // A previous run has returned but may not have been joined yet.
  waitForEnd();
  highPriorityRequested = highPriority;
  try {
    handle = std::thread([this] { entry(); });
    threadId = handle.get_id();
  } catch (const std::system_error& failure) {
    // The flag is released so a later call can try again.
    running.store(false);
    return QLN_ERROR(kMsgCreateThreadError, failure.code().value());
  }
  // Priority and name are applied after the thread starts, so threadProc() may begin before either
  // takes effect.
  if (highPriority && !CThreadPlatform::raiseToTimeCritical(handle)) {
    CDebugLog::instance().write(kLogPriorityRefused, threadName.c_str());
  }
  if (!threadName.empty()) CThreadPlatform::setName(handle, threadName);
  return nullptr;
}

void CThread::waitForEnd() {
  if (handle.joinable()) handle.join();
}

void CThread::entry() {
  threadProc();
  // Cleared after threadProc() returns, while the handle stays joinable until waitForEnd().
  running.store(false);
}

}  // namespace qln

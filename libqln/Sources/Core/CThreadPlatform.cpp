/*
 * One implementation per platform, chosen at compile time. The Windows branch calls the Win32
 * thread functions on the native handle. The other branch uses the pthread scheduling and naming
 * calls. Each function acts on a thread that is already running, through its std::thread.
 */
#include "Core/CThreadPlatform.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "Core/CWin32Text.h"
#else
#include <pthread.h>
#include <sched.h>
#endif

namespace qln {

#if defined(_WIN32)

bool CThreadPlatform::raiseToTimeCritical(std::thread& thread) {
  // SetThreadPriority returns nonzero on success.
  return SetThreadPriority(thread.native_handle(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
}

void CThreadPlatform::setName(std::thread& thread, const std::string& name) {
  // The Windows naming call takes a wide string, so the UTF-8 name is converted first.
  SetThreadDescription(thread.native_handle(), CWin32Text::widen(name).c_str());
}

#else

namespace {

// Linux refuses longer names (with ERANGE) instead of cutting them.
constexpr std::size_t kMaxNameBytes = 15;

}  // namespace

bool CThreadPlatform::raiseToTimeCritical(std::thread& thread) {
  sched_param parameters{};
  // The highest priority of the FIFO policy. pthread_setschedparam returns 0 on success and
  // refuses without the needed permission.
  parameters.sched_priority = sched_get_priority_max(SCHED_FIFO);
  return pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &parameters) == 0;
}

void CThreadPlatform::setName(std::thread& thread, const std::string& name) {
  // A 20-byte name keeps its first 15 bytes; a shorter name passes whole.
  pthread_setname_np(thread.native_handle(), name.substr(0, kMaxNameBytes).c_str());
}

#endif

}  // namespace qln

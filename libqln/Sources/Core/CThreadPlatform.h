#pragma once

#include <string>
#include <thread>

namespace qln {

// The thread operations whose spelling differs between Windows and POSIX.
class CThreadPlatform {
 public:
  // Raises `thread` to the time-critical priority (real-time FIFO on POSIX).
  // Returns whether the platform granted it; without the permission it
  // refuses, which callers treat as a preference, not a failure.
  static bool raiseToTimeCritical(std::thread& thread);
  // Names `thread` for debuggers and profilers; POSIX keeps the first 15
  // bytes.
  static void setName(std::thread& thread, const std::string& name);
};

}  // namespace qln

#pragma once

#include <cstdint>
#include <mutex>

#include "Core/CObject.h"
#include "Core/CSpinMutex.h"

namespace qln {

// The root object of one plug-in instance or editor, with the instance's
// context: its id in the application's instance registry and two locks (a
// plain one, and one that spins briefly before it blocks, for short sections
// shared with the audio side). It leaves the registry when destroyed.
class CInstanceRoot : public CObject {
 public:
  // How often the second lock is tried before its owner waits.
  static constexpr int kSpinCount = 2000;

  CInstanceRoot(std::uint32_t id, class CApplication& registry);
  ~CInstanceRoot() override;

  std::uint32_t instanceId() const { return id; }
  std::mutex& lock() { return plainLock; }
  CSpinMutex& spinLock() { return spinningLock; }

 private:
  const std::uint32_t id;
  CApplication& application;
  std::mutex plainLock;
  CSpinMutex spinningLock{kSpinCount};
};

}  // namespace qln

#include "Audio/CAudioEnv.h"

#include <thread>

namespace qln {

void CAudioEnv::declare(CClassDecl& declaration) {
  CObject::declare(declaration);
  declaration.addNoAttrs();
}

bool CAudioEnv::tryLock() noexcept {
  bool expected = false;
  return locked.compare_exchange_strong(expected, true, std::memory_order_acquire,
                                        std::memory_order_relaxed);
}

void CAudioEnv::lockSpinning() noexcept {
  while (!tryLock()) {
    // Waiting for a holder that only swaps or copies; spin on a plain load so
    // the cache line is not written while it is held.
    while (locked.load(std::memory_order_relaxed)) {
    }
  }
}

void CAudioEnv::unlock() noexcept {
  locked.store(false, std::memory_order_release);
}

}  // namespace qln

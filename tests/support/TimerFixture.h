#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Core/CPeriodicTimerSource.h"
#include "Core/CTimerQueued.h"

namespace qln::test {

// A timer source that runs nothing by itself: tests see what was created and
// deleted and fire the live timers' callbacks when they choose.
class CFakeTimerSource : public CPeriodicTimerSource {
 public:
  struct CCreated {
    std::uint32_t dueMs;
    std::uint32_t periodMs;
  };

  bool isAvailable() const override { return available; }
  int createTimer(std::uint32_t dueMs, std::uint32_t periodMs, CCallback callback,
                  CTimerId& id) override {
    if (failWith != 0) return failWith;
    id = nextId++;
    created.push_back({dueMs, periodMs});
    live.emplace(id, std::move(callback));
    return 0;
  }
  void deleteTimer(CTimerId id) override {
    deleted.push_back(id);
    live.erase(id);
  }
  // One period of every live timer.
  void fire() {
    for (auto& [id, callback] : live) callback();
  }

  bool available = true;
  int failWith = 0;
  std::vector<CCreated> created;
  std::vector<CTimerId> deleted;
  std::map<CTimerId, CCallback> live;

 private:
  CTimerId nextId = 1;
};

// A counter that moves only when told to.
class CFakeCounter : public CTimerQueued::CCounterSource {
 public:
  // A power of two, so that intervals of 1/8 s and their multiples are exact.
  static constexpr std::uint64_t kFrequency = 1024;

  std::uint64_t counter() const override { return now; }
  std::uint64_t frequency() const override { return kFrequency; }

  std::uint64_t now = 0;
};

}  // namespace qln::test

/*
 * Records the wrapper's calls to the binding: host value changes under a lock, latency change
 * counts, and the time and position of each timed event; edit and window-size requests are
 * ignored.
 */
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioWrapper.h"

namespace qln::test {

// A binding that only records what the wrapper asks of it.
class CTestWrapper : public CAudioWrapper {
 public:
  // Called on whichever thread made the change.
  void onHostParamValue(std::int32_t index, double normalized) override {
    const std::lock_guard hold(hostValuesLock);
    hostValues.emplace_back(index, normalized);
  }
  void beginHostEdit(std::int32_t) override {}
  void endHostEdit(std::int32_t) override {}
  void requestWindowSize(std::int32_t, std::int32_t) override {}
  void onLatencyChanged() override {
    ++latencyChanges;
    // The base class's handling still runs after counting.
    CAudioWrapper::onLatencyChanged();
  }
  void onTimedEvent(const CTimedEvent& event) override {
    eventTimes.push_back(audioEnv().currentTime());
    eventPositions.push_back(event.position);
  }

  int latencyChanges = 0;
  // Guards hostValues alone; the other fields are written without it.
  std::mutex hostValuesLock;
  std::vector<std::pair<std::int32_t, double>> hostValues;
  std::vector<double> eventTimes;
  std::vector<std::uint32_t> eventPositions;
};

}  // namespace qln::test

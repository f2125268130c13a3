#pragma once

#include <atomic>
#include <cstdint>

#include "Core/CObject.h"

namespace qln {

// The audio environment of one plug-in instance (tag "audio:audio-env"; the
// shipped template names it "audio-env"): the sample rate, the block timing
// in seconds of processed audio, the latency in whole samples that the host
// is told, and the lock that guards the hand-over of editor-side changes to
// the audio thread.
//
// The lock is a flag that the audio thread takes by spinning on a try-lock;
// every holder keeps it only for a swap or a copy, so the spin is short and
// the audio thread never sleeps on it.
class CAudioEnv : public CObject {
 public:
  static constexpr const char* kTag = "audio:audio-env";
  // The rate before the host names one.
  static constexpr double kInitialSampleRate = 44100.0;

  static void declare(CClassDecl& declaration);

  // [any thread]
  bool tryLock() noexcept;
  // Spins until tryLock succeeds. [any thread]
  void lockSpinning() noexcept;
  void unlock() noexcept;

  // Written under the lock by the host main thread; read by the audio
  // thread under the lock or between blocks.
  double sampleRate() const { return rate; }
  void setSampleRate(double value) { rate = value; }
  // Whether the set-up changed since the audio path was last prepared; set
  // and cleared under the lock.
  bool isConfigChanged() const { return configChanged; }
  void setConfigChanged(bool changed) { configChanged = changed; }

  // Seconds of audio processed, and where the current sub-block ends. [audio thread]
  double currentTime() const { return now; }
  void advance(double seconds) { now += seconds; }
  double subBlockEndTime() const { return subBlockEnd; }
  void setSubBlockEndTime(double seconds) { subBlockEnd = seconds; }

  // The latency of the processing in samples. [any thread]
  std::int32_t latency() const { return samplesLate.load(std::memory_order_acquire); }
  void setLatency(std::int32_t samples) { samplesLate.store(samples, std::memory_order_release); }

 private:
  std::atomic<bool> locked{false};
  double rate = kInitialSampleRate;
  bool configChanged = false;
  double now = 0.0;
  double subBlockEnd = 0.0;
  std::atomic<std::int32_t> samplesLate{0};
};

// Holds the audio environment's lock for a scope, taken by spinning.
class CAudioEnvLock {
 public:
  explicit CAudioEnvLock(CAudioEnv& environment) : env(environment) { env.lockSpinning(); }
  ~CAudioEnvLock() { env.unlock(); }
  CAudioEnvLock(const CAudioEnvLock&) = delete;
  CAudioEnvLock& operator=(const CAudioEnvLock&) = delete;

 private:
  CAudioEnv& env;
};

}  // namespace qln

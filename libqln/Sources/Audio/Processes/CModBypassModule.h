#pragma once

#include <cstdint>

#include "Audio/CAudioModule.h"

namespace qln {

// A bypass switch for one channel, between the processed signal (port 0) and
// the dry signal (port 1). Its position is latched: wantedPosition() reads
// the switches, and latch() (called by CModBypass when the parent applies a
// change) makes it the one in force. Per block, in the position in force:
// - `enable` off: port 0 is handed on;
// - `enable` on, port 1 connected and no group of `group-solo` on: port 1 is
//   handed on;
// - `enable` on and port 1 unconnected, or some group soloed: near-silence,
//   +-kNearSilence with signs from the generator below, so that the stages
//   after it never see exact zeros.
// `group-solo` is read across all its groups (element 0 of each): bind it
// with `use-all-groups`, so that a change in any group updates the module.
//
// The signs come from the 32-bit linear congruential generator
// s = s x 30013 + 30011 (mod 2^32), one step per output sample, + while bit 23
// of the new s is set. Each channel's module keeps its own s across blocks;
// it starts from kNoiseSeed at every prepare.
class CModBypassModule : public CAudioModule {
 public:
  static constexpr std::int32_t kParamSlotCount = 2;
  static constexpr std::int32_t kEnableSlot = 0;
  static constexpr std::int32_t kGroupSoloSlot = 1;
  static constexpr std::int32_t kProcessedPort = 0;
  static constexpr std::int32_t kDryPort = 1;
  static constexpr double kNearSilence = 1e-11;
  static constexpr std::uint32_t kNoiseSeed = 0;
  static constexpr std::uint32_t kNoiseMultiplier = 30013;
  static constexpr std::uint32_t kNoiseIncrement = 30011;
  static constexpr std::uint32_t kNoiseSignBit = 1u << 23;

  void prepare(const CAudioModuleSetup& setup) override;

  // The position the switches ask for: kProcessedPort, kDryPort or
  // kNoPassPort (near-silence); lock-free. [audio thread]
  std::int32_t wantedPosition() const noexcept;
  // The position in force, and making `wanted` the one in force.
  // [audio thread], or between blocks.
  std::int32_t position() const noexcept { return held; }
  void latch(std::int32_t wanted) noexcept { held = wanted; }
  // Port 0, port 1 or none (near-silence), from the position in force and
  // whether port 1 is connected in this block. [audio thread]
  std::int32_t passPort(const CAudioModuleIO& io) const noexcept;
  // Writes the near-silence. [audio thread]
  void process(const CAudioModuleIO& io) noexcept;

 private:
  bool anyGroupSoloed() const noexcept;

  std::int32_t held = kProcessedPort;
  std::uint32_t noise = kNoiseSeed;
};

}  // namespace qln

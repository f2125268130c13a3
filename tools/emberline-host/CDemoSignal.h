#pragma once

#include <cstddef>
#include <vector>

namespace qln {

// The demo's input, made in code: a bass line, sustained chords and
// percussive transients on a stereo pair, a few seconds long.
class CDemoSignal {
 public:
  static constexpr double kSampleRate = 48000.0;
  static constexpr double kSeconds = 6.0;

  // Two channels of kSeconds at kSampleRate, peaking below full scale.
  static std::vector<std::vector<float>> make();
};

}  // namespace qln

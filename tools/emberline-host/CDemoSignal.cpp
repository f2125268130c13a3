#include "CDemoSignal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace qln {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// One bar of four beats at 120 beats per minute.
constexpr double kBeatSeconds = 0.5;
constexpr int kBeatsPerBar = 4;
constexpr int kSemitonesPerOctave = 12;

// Equal-tempered pitch of a MIDI note number (69 = A4 = 440 Hz).
double noteHz(int note) {
  constexpr double kA4Hz = 440.0;
  constexpr int kA4Note = 69;
  return kA4Hz * std::pow(2.0, (note - kA4Note) / static_cast<double>(kSemitonesPerOctave));
}

// A bar's root (MIDI notes: A1, F1, C2, G1) and the minor or major third
// of its triad.
struct CBar {
  int root;
  int third;
};
constexpr std::array<CBar, 4> kBars = {{{33, 3}, {29, 4}, {36, 4}, {31, 4}}};
constexpr int kChordOctaves = 2;
constexpr int kFifth = 7;

// Bass: a sine with its second and third harmonics, one note per beat,
// decaying within the beat.
double bass(double t, int root) {
  constexpr double kLevel = 0.35;
  constexpr double kDecayPerSecond = 3.0;
  const double inBeat = std::fmod(t, kBeatSeconds);
  const double phase = kTwoPi * noteHz(root) * t;
  constexpr double kSecond = 0.3;  // relative level of the second harmonic
  constexpr double kThird = 0.1;   // and of the third
  const double tone =
      std::sin(phase) + kSecond * std::sin(2.0 * phase) + kThird * std::sin(3.0 * phase);
  return kLevel * std::exp(-kDecayPerSecond * inBeat) * tone;
}

// Chords: the triad two octaves above the root, softly attacked, detuned
// between the channels for width.
double chord(double t, const CBar& bar, int channel) {
  constexpr double kLevel = 0.08;
  constexpr double kAttackSeconds = 0.05;
  constexpr double kDetune = 0.002;
  const double barSeconds = kBeatSeconds * kBeatsPerBar;
  const double inBar = std::fmod(t, barSeconds);
  constexpr double kFadeOverBar = 0.5;  // the level lost from the bar's start to its end
  const double envelope =
      std::min(1.0, inBar / kAttackSeconds) * (1.0 - kFadeOverBar * inBar / barSeconds);
  const double spread = 1.0 + (channel == 0 ? -kDetune : kDetune);
  const int base = bar.root + kChordOctaves * kSemitonesPerOctave;
  double sum = 0.0;
  for (const int interval : {0, bar.third, kFifth}) {
    sum += std::sin(kTwoPi * noteHz(base + interval) * spread * t);
  }
  return kLevel * envelope * sum;
}

// Transients: a noise burst with a fast decay on every off-beat, from a
// fixed linear congruential generator (Numerical Recipes' constants) so
// the demo is the same on every run.
double transient(double t, std::uint32_t& noise) {
  constexpr double kLevel = 0.4;
  constexpr double kDecayPerSecond = 60.0;
  constexpr std::uint32_t kMultiplier = 1664525u;
  constexpr std::uint32_t kIncrement = 1013904223u;
  constexpr double kToUnit = 1.0 / 2147483648.0;
  noise = noise * kMultiplier + kIncrement;
  const double white = static_cast<double>(noise) * kToUnit - 1.0;
  const double sinceOffBeat = std::fmod(t + kBeatSeconds / 2.0, kBeatSeconds);
  return kLevel * std::exp(-kDecayPerSecond * sinceOffBeat) * white;
}

}  // namespace

std::vector<std::vector<float>> CDemoSignal::make() {
  const auto frames = static_cast<std::size_t>(kSeconds * kSampleRate);
  std::vector<std::vector<float>> channels(2, std::vector<float>(frames, 0.0f));
  std::uint32_t noise = 1;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const auto barIndex = static_cast<std::size_t>(t / (kBeatSeconds * kBeatsPerBar));
    const CBar& bar = kBars[barIndex % kBars.size()];
    const double common = bass(t, bar.root) + transient(t, noise);
    for (std::size_t channel = 0; channel < channels.size(); ++channel) {
      channels[channel][i] = static_cast<float>(common + chord(t, bar, static_cast<int>(channel)));
    }
  }
  return channels;
}

}  // namespace qln

#pragma once

#include <sndfile.h>

#include <cstddef>
#include <filesystem>
#include <vector>

namespace qln::test {

// A sound file's header and its samples, interleaved, as libsndfile reads them.
struct CSound {
  SF_INFO info{};
  std::vector<double> samples;
};

// How the samples of an integer file come back: scaled to -1..1, or as the
// unscaled integers, so that equality is bit-exact.
enum class CSampleScale { kNormalized, kIntegers };

// An unreadable file gives an empty sound.
inline CSound readSound(const std::filesystem::path& path,
                        CSampleScale scale = CSampleScale::kNormalized) {
  CSound sound;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sound.info);
  if (file == nullptr) return sound;
  if (scale == CSampleScale::kIntegers) sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
  sound.samples.resize(static_cast<std::size_t>(sound.info.frames * sound.info.channels));
  sf_readf_double(file, sound.samples.data(), sound.info.frames);
  sf_close(file);
  return sound;
}

}  // namespace qln::test

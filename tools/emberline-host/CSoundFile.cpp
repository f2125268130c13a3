/*
 * Reads and writes sound files through libsndfile and holds the samples as floats, one vector per
 * channel. For integer PCM types it turns off libsndfile's normalisation and scales by the type's
 * full scale itself: it divides on read, and on write multiplies and then clamps to the type's
 * range. Floating types pass through unscaled. Both directions move frames through an interleaved
 * double buffer of kChunkFrames frames. `write` writes to a temporary file next to the target and
 * renames it over the target, so the target never holds a partly written file.
 */
#include "CSoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#define QLN_GETPID _getpid
#else
#include <unistd.h>
#define QLN_GETPID getpid
#endif

namespace qln {

namespace {

// Frames moved between libsndfile and the channel buffers at a time.
constexpr sf_count_t kChunkFrames = 4096;

struct CSndFileCloser {
  // With this deleter, every early return closes the file.
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using CSndFilePtr = std::unique_ptr<SNDFILE, CSndFileCloser>;

}  // namespace

// The full scale is 2^(bits−1) for each integer subtype, so a 16-bit sample of 16384 reads as 0.5.
// A result of 0.0 marks any other subtype, which is not scaled.
double CSoundFile::integerFullScale() const {
  constexpr double kBits8 = 128.0;
  constexpr double kBits16 = 32768.0;
  constexpr double kBits24 = 8388608.0;
  constexpr double kBits32 = 2147483648.0;
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return kBits8;
    case SF_FORMAT_PCM_16:
      return kBits16;
    case SF_FORMAT_PCM_24:
      return kBits24;
    case SF_FORMAT_PCM_32:
      return kBits32;
    default:
      return 0.0;
  }
}

CErrorPtr CSoundFile::read(const std::string& path) {
  SF_INFO info{};
  CSndFilePtr file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) return QLN_ERROR(kMsgOpenFailed, path, sf_strerror(nullptr));
  if (info.channels < 1 || info.channels > kMaxChannels) {
    return QLN_ERROR(kMsgChannels, path, info.channels, kMaxChannels);
  }
  format = info.format;
  channels = info.channels;
  sampleRate = info.samplerate;
  const double fullScale = integerFullScale();
  // With normalisation off, reads return the raw integer values, which `gain` then scales.
  if (fullScale > 0.0) sf_command(file.get(), SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
  const double gain = fullScale > 0.0 ? 1.0 / fullScale : 1.0;

  samples.assign(static_cast<std::size_t>(channels), {});
  for (auto& channel : samples) channel.reserve(static_cast<std::size_t>(info.frames));
  std::vector<double> block(static_cast<std::size_t>(kChunkFrames * channels));
  // Reads end when a call returns no frames; `got` frames lie interleaved in `block`.
  for (sf_count_t got; (got = sf_readf_double(file.get(), block.data(), kChunkFrames)) > 0;) {
    for (sf_count_t frame = 0; frame < got; ++frame) {
      for (int channel = 0; channel < channels; ++channel) {
        samples[static_cast<std::size_t>(channel)].push_back(
            static_cast<float>(gain * block[static_cast<std::size_t>(frame * channels + channel)]));
      }
    }
  }
  // Tells a read error apart from a normal end of file.
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
    return QLN_ERROR(kMsgOpenFailed, path, sf_strerror(file.get()));
  }
  return nullptr;
}

// For example, "out/song.wav" in process 4242 becomes "out/.song.wav.partial-4242": the same
// directory, so the rename stays within one filesystem.
std::filesystem::path CSoundFile::temporaryPath(const std::filesystem::path& target) {
  std::string name = ".";
  name += target.filename().string();
  name += ".partial-";
  name += std::to_string(QLN_GETPID());
  std::filesystem::path temporary = target;
  temporary.replace_filename(name);
  return temporary;
}

void CSoundFile::makeWav(double rate, int channelCount, std::size_t frameCount) {
  format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  channels = channelCount;
  // The rate is rounded to a whole number of hertz, and every channel starts as silence.
  sampleRate = static_cast<int>(std::lround(rate));
  samples.assign(static_cast<std::size_t>(channels), std::vector<float>(frameCount, 0.0f));
}

CErrorPtr CSoundFile::write(const std::string& path) const {
  const std::filesystem::path target(path);
  const std::filesystem::path temporary = temporaryPath(target);
  std::error_code ignored;
  // A failed write removes its temporary file and leaves any existing target untouched.
  if (CErrorPtr error = writeTo(temporary.string())) {
    std::filesystem::remove(temporary, ignored);
    return QLN_PASS(error);
  }
  std::error_code failure;
  // The rename replaces an existing target.
  std::filesystem::rename(temporary, target, failure);
  if (failure) {
    std::filesystem::remove(temporary, ignored);
    return QLN_ERROR(kMsgRenameFailed, path);
  }
  return nullptr;
}

CErrorPtr CSoundFile::writeTo(const std::string& path) const {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = sampleRate;
  CSndFilePtr file(sf_open(path.c_str(), SFM_WRITE, &info));
  if (!file) return QLN_ERROR(kMsgWriteFailed, path, sf_strerror(nullptr));
  const double fullScale = integerFullScale();
  if (fullScale > 0.0) sf_command(file.get(), SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
  sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const double gain = fullScale > 0.0 ? fullScale : 1.0;
  // Integer types end one step below their full scale, so +1.0 clips
  // there; floating types take any value.
  const double lowest = fullScale > 0.0 ? -fullScale : -HUGE_VAL;
  // For 16-bit output, +1.0 becomes 32768 and is clamped to 32767, while −1.0 becomes −32768 and
  // is kept.
  const double largest = fullScale > 0.0 ? fullScale - 1.0 : HUGE_VAL;

  const std::size_t total = frames();
  std::vector<double> block(static_cast<std::size_t>(kChunkFrames * channels));
  for (std::size_t done = 0; done < total;) {
    const std::size_t length = std::min(total - done, static_cast<std::size_t>(kChunkFrames));
    for (std::size_t frame = 0; frame < length; ++frame) {
      for (int channel = 0; channel < channels; ++channel) {
        const double value = gain * samples[static_cast<std::size_t>(channel)][done + frame];
        block[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)] =
            std::clamp(value, lowest, largest);
      }
    }
    if (sf_writef_double(file.get(), block.data(), static_cast<sf_count_t>(length)) !=
        static_cast<sf_count_t>(length)) {
      return QLN_ERROR(kMsgWriteFailed, path, sf_strerror(file.get()));
    }
    done += length;
  }
  // Releasing hands the file to sf_close, so the deleter does not close it a second time; a
  // failure at close is reported like a write error.
  if (sf_close(file.release()) != 0) return QLN_ERROR(kMsgWriteFailed, path, "closing failed");
  return nullptr;
}

}  // namespace qln

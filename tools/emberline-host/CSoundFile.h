#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/CError.h"

namespace qln {

// A whole sound file in memory, read and written through libsndfile (WAV,
// FLAC, AIFF and the rest it knows): samples per channel as floats in
// -1..1, with the container, sample type and rate to write them back in.
class CSoundFile {
 public:
  static constexpr const char* kMsgOpenFailed =
      "@qlnstr_CSoundFile_read_OpenFailed cannot read '%1': %2";
  static constexpr const char* kMsgChannels =
      "@qlnstr_CSoundFile_read_Channels '%1' has %2 channels; 1 to %3 are supported";
  static constexpr const char* kMsgWriteFailed =
      "@qlnstr_CSoundFile_write_WriteFailed cannot write '%1': %2";
  static constexpr const char* kMsgRenameFailed =
      "@qlnstr_CSoundFile_write_RenameFailed cannot move the output into place as '%1'";

  static constexpr int kMaxChannels = 8;

  CErrorPtr read(const std::string& path);
  // Writes under a temporary name in the same folder and renames it to
  // `path` at the end, so a failure leaves no partial file.
  CErrorPtr write(const std::string& path) const;

  // A hidden name beside `target`, unique to this process, to write under
  // before renaming into place.
  static std::filesystem::path temporaryPath(const std::filesystem::path& target);

  // A 24-bit WAV of `channelCount` channels of `frames` silent frames.
  void makeWav(double rate, int channelCount, std::size_t frames);

  std::size_t frames() const { return samples.empty() ? 0 : samples.front().size(); }

  // libsndfile's SF_FORMAT_* word.
  int format = 0;
  int channels = 0;
  int sampleRate = 0;
  std::vector<std::vector<float>> samples;

 private:
  // The full scale of an integer sample type, which this class scales by
  // itself: libsndfile's own scaling reads by 2^(n-1) and writes by
  // 2^(n-1)-1, so a file read and written again would not come back
  // bit-exact. 0 for a type libsndfile scales losslessly.
  double integerFullScale() const;
  CErrorPtr writeTo(const std::string& path) const;
};

}  // namespace qln

#include "Core/CAtomicFile.h"

#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>

#include "Core/CClock.h"
#include "Core/CFileWriter.h"
#include "Core/CUtf8Path.h"

namespace qln {

namespace {

namespace fs = std::filesystem;

std::atomic<std::uint32_t> gTemporaryCounter{0};

}  // namespace

// Unique across threads of this process through the counter, and across
// processes through the thread id and the time.
std::string CAtomicFile::temporaryName(const std::string& path) {
  const std::size_t threadHash = std::hash<std::thread::id>()(std::this_thread::get_id());
  return path + ".tmp-" + std::to_string(threadHash) + "-" + std::to_string(CClock::counter()) +
         "-" + std::to_string(gTemporaryCounter.fetch_add(1));
}

CErrorPtr CAtomicFile::write(const std::string& path, std::span<const std::uint8_t> bytes) {
  const fs::path target = CUtf8Path::toPath(path);
  std::error_code failure;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), failure);
    if (failure)
      return QLN_ERROR(kMsgCreateFolder, CUtf8Path::toString(target.parent_path()),
                       failure.message());
  }

  const std::string temporary = temporaryName(path);
  {
    CFileWriter writer;
    CErrorPtr error = writer.open(temporary, CFileWriter::Mode::kRewrite);
    if (!error) error = writer.write(bytes.data(), bytes.size());
    if (CErrorPtr closeError = writer.close(); !error) error = std::move(closeError);
    if (error) {
      fs::remove(CUtf8Path::toPath(temporary), failure);
      return QLN_PASS(error);
    }
  }
  fs::rename(CUtf8Path::toPath(temporary), target, failure);
  if (failure) {
    std::error_code ignored;
    fs::remove(CUtf8Path::toPath(temporary), ignored);
    return QLN_ERROR(kMsgReplace, path, failure.message());
  }
  return nullptr;
}

}  // namespace qln

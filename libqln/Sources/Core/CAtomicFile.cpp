#include "Core/CAtomicFile.h"

#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>

#include "Core/CClock.h"
#include "Core/CFileWriter.h"
#include "Core/CUtf8Path.h"

namespace qln {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint32_t> gTemporaryCounter{0};

}  // namespace

// Unique across threads of this process through the counter, and across
// processes through the thread id and the time.
std::string CAtomicFile::temporaryName(const std::string& path) {
  const std::size_t threadHash = std::hash<std::thread::id>()(std::this_thread::get_id());
  return path + kTemporaryInfix + std::to_string(threadHash) + "-" +
         std::to_string(CClock::counter()) + "-" + std::to_string(gTemporaryCounter.fetch_add(1));
}

// Exactly the names temporaryName gives: the target's name, the infix, then
// three numbers joined by "-".
bool CAtomicFile::isTemporaryOf(const std::string& fileName, const std::string& targetName) {
  const std::string head = targetName + kTemporaryInfix;
  if (!fileName.starts_with(head)) return false;
  const std::string_view tail = std::string_view(fileName).substr(head.size());
  constexpr std::size_t kNumbers = 3;
  std::size_t numbers = 1;
  bool digitSeen = false;
  for (const char c : tail) {
    if (c == '-' && digitSeen) {
      ++numbers;
      digitSeen = false;
    } else if (c >= '0' && c <= '9') {
      digitSeen = true;
    } else {
      return false;
    }
  }
  return numbers == kNumbers && digitSeen;
}

// Only the target's own temporaries, only plain files (never what a link
// points to), and only stale ones, so a write in progress elsewhere keeps
// its file. Failures change nothing and are not errors of this write.
void CAtomicFile::removeStaleTemporaries(const fs::path& target) {
  const std::string targetName = CUtf8Path::toString(target.filename());
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const auto now = fs::file_time_type::clock::now();
  std::error_code failure;
  for (fs::directory_iterator entry(folder, failure), end; !failure && entry != end;
       entry.increment(failure)) {
    const fs::path candidate = entry->path();
    if (!isTemporaryOf(CUtf8Path::toString(candidate.filename()), targetName)) continue;
    std::error_code ignored;
    if (!fs::is_regular_file(fs::symlink_status(candidate, ignored))) continue;
    const auto written = fs::last_write_time(candidate, ignored);
    if (ignored || now - written < kStaleAge) continue;
    fs::remove(candidate, ignored);
  }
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

  removeStaleTemporaries(target);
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

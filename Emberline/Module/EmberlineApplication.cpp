#include "EmberlineApplication.h"

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CDebugLog.h"
#include "Core/CUtf8Path.h"
#include "EmberlineCreatorTables.h"
#include "EmberlineResources.h"

namespace emberline {

namespace {

// Serialises creating, initialising and ending the application, which
// touch process-wide state (the creator registry, the shared tree, the
// resource map), and guards the counts below.
std::mutex& startLock() {
  static std::mutex lock;
  return lock;
}
std::size_t holds = 0;
bool logStarted = false;

// Once per loaded module, so that every start-up of a session writes into
// the same file and only a new load starts a new one.
void startLogFile() {
  if (logStarted) return;
  logStarted = true;
  const std::string path = logFilePath();
  if (path.empty()) return;
  std::error_code failure;
  std::filesystem::create_directories(qln::CUtf8Path::toPath(path).parent_path(), failure);
  if (failure) return;
  qln::CDebugLog::instance().setFilePath(path, kLogFileMaxBytes);
}

bool startLocked(CLogTarget log) {
  if (log == CLogTarget::kStateFolder) startLogFile();
  if (qln::CApplication::instance() != nullptr) return true;
  qln::CApplicationSetup setup;
  setup.creatorTables = emberlineCreatorTables();
  setup.resources = emberlineResourceDirectory();
  if (qln::CErrorPtr error = qln::CApplication::create(setup)) {
    error.report();
    return false;
  }
  if (qln::CErrorPtr error = qln::CApplication::instance()->init()) {
    error.report();
    qln::CApplication::destroy();
    return false;
  }
  return true;
}

bool inUseLocked() {
  const qln::CApplication* application = qln::CApplication::instance();
  return application != nullptr && (holds > 0 || application->instanceCount() > 0);
}

void stopLockedWhenUnused() {
  if (!inUseLocked()) qln::CApplication::destroy();
}

}  // namespace

std::string logFilePath() {
  const std::string state = qln::CAppData::platformStateFolder();
  if (state.empty()) return std::string();
  return qln::CUtf8Path::toString(qln::CUtf8Path::toPath(state) / qln::CAppData::kMakerFolder /
                                  qln::CAppData::kProductFolder / kLogFileName);
}

bool startApplication(CLogTarget log) {
  std::lock_guard guard(startLock());
  return startLocked(log);
}

bool hasLiveInstances() {
  std::lock_guard guard(startLock());
  const qln::CApplication* application = qln::CApplication::instance();
  return application != nullptr && application->instanceCount() > 0;
}

void stopApplicationWhenUnused() {
  std::lock_guard guard(startLock());
  stopLockedWhenUnused();
}

bool holdApplication() {
  std::lock_guard guard(startLock());
  if (!startLocked(CLogTarget::kStateFolder)) return false;
  ++holds;
  return true;
}

void releaseApplication() {
  std::lock_guard guard(startLock());
  if (holds > 0) --holds;
  stopLockedWhenUnused();
}

}  // namespace emberline

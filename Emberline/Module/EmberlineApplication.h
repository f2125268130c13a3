#pragma once

#include <string>

namespace emberline {

// The application a plug-in module carries: created with the module's
// resources by the first start-up and ended once nothing uses it, so a host
// can load, use and unload the module repeatedly. Start and end are
// serialised process-wide, so hosts may create and destroy instances on any
// threads in any order. [any thread]

// Where the application's debug log goes.
enum class CLogTarget {
  // A file in the user's state folder (logFilePath), kept small.
  kStateFolder,
  // Nowhere: for build tools.
  kNone,
};

// Bound of the log file; the one before it is kept beside it.
inline constexpr unsigned long long kLogFileMaxBytes = 256ull << 10;
inline constexpr const char* kLogFileName = "Emberline.log";

// "<state folder>/<maker>/<product>/Emberline.log"; empty when the user has
// no state folder.
std::string logFilePath();

// Creates and initialises the application unless it runs; false, the error
// reported, when that fails.
bool startApplication(CLogTarget log = CLogTarget::kStateFolder);
// Whether instance roots are alive.
bool hasLiveInstances();
// Ends the application when no instance root and no hold is left.
void stopApplicationWhenUnused();
// Starts the application as startApplication does and keeps it until the
// matching release, for a binding whose instances start and end it.
bool holdApplication();
void releaseApplication();

}  // namespace emberline

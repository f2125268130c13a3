#pragma once

namespace emberline {

// The application a plug-in module carries: created with the module's
// resources by the first start-up and ended once no instance is left, so a
// host can load, use and unload the module repeatedly. [host main thread]

// Creates and initialises the application, once; false, the error
// reported, when that fails.
bool startApplication();
bool hasLiveInstances();
// Ends the application when no instance is left.
void stopApplicationWhenUnused();

}  // namespace emberline

#include "EmberlineApplication.h"

#include "Core/CApplication.h"
#include "EmberlineResources.h"

namespace emberline {

bool startApplication() {
  if (qln::CApplication::instance() != nullptr) return true;
  qln::CApplicationSetup setup;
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

bool hasLiveInstances() {
  const qln::CApplication* application = qln::CApplication::instance();
  return application != nullptr && application->instanceCount() > 0;
}

void stopApplicationWhenUnused() {
  if (!hasLiveInstances()) qln::CApplication::destroy();
}

}  // namespace emberline

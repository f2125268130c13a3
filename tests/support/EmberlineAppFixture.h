#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "Core/CApplication.h"
#include "support/EmberlineApp.h"
#include "support/LogCapture.h"
#include "support/TempPath.h"
#include "support/TestWrapper.h"

namespace qln::test {

// The application as the module starts it (startEmberlineApplication) in a
// private data folder. The start's error is kept for the tests to check.
class EmberlineAppFixture : public ::testing::Test {
 protected:
  EmberlineAppFixture() : folder(uniqueTempPath("qln-emberline")) {
    initError = startEmberlineApplication(folder);
  }
  ~EmberlineAppFixture() override {
    CApplication::destroy();
    std::filesystem::remove_all(folder);
  }

  LogCapture log;
  std::filesystem::path folder;
  CErrorPtr initError;
};

// The started application with a plug-in instance initialised in it.
class EmberlineWrapperFixture : public EmberlineAppFixture {
 protected:
  void SetUp() override {
    ASSERT_FALSE(initError) << initError->message();
    const CErrorPtr error = wrapper.init();
    ASSERT_FALSE(error) << error->message();
  }

  CTestWrapper wrapper;
};

}  // namespace qln::test

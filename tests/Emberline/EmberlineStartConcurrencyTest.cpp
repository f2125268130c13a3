// Hosts that create and destroy instances on several threads at once, through
// the module's entry points and through the LV2 entry point: the application
// is started and ended by whichever thread comes first and last.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/ModuleHost.h"
#include "support/TempPath.h"

#if defined(EMBERLINE_LV2_MODULE_PATH)
#include <lv2/core/lv2.h>

#include "support/UridMap.h"
#endif

namespace qln::test {
namespace {

constexpr int kThreads = 3;
constexpr int kRounds = 3;

// The modules write their log and read user data in the user's folders.
class EmberlineStartConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  template <typename Round>
  static void onThreads(Round round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&round] {
        for (int r = 0; r < kRounds; ++r) round();
      });
    }
    for (std::thread& thread : threads) thread.join();
  }

  std::filesystem::path folder = uniqueTempPath("qln-start");
};

// Each thread is a host session of its own: start-up, an instance made,
// rendered and deleted, shut-down. The registering start-up is ended
// first, so the threads' start-ups and shut-downs start and end the
// application themselves.
TEST_F(EmberlineStartConcurrencyTest, ModuleSessionsOnSeveralThreads) {
  CModuleHost host;
  ASSERT_EQ(host.start(), "");
  ASSERT_EQ(host.entryPoints.aaxShutdown(&host.collection), kResultNoError);
  std::atomic<int> failures{0};
  onThreads([&] {
    if (host.entryPoints.aaxStartup(&host.collection) != kResultNoError) {
      ++failures;
      return;
    }
    {
      CModuleInstance instance(host.effect());
      if (instance.initialize().empty()) {
        instance.render();
      } else {
        ++failures;
      }
    }
    host.entryPoints.aaxShutdown(&host.collection);
  });
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(host.entryPoints.aaxCanUnloadNow(&host.collection), kResultNoError);
}

#if defined(EMBERLINE_LV2_MODULE_PATH)
// Each LV2 instance starts the application when it is the only one and ends
// it when it was the last.
TEST_F(EmberlineStartConcurrencyTest, LV2InstancesOnSeveralThreads) {
  void* library = dlopen(EMBERLINE_LV2_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using CDescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t);
  const auto descriptorOf = reinterpret_cast<CDescriptorFunction>(dlsym(library, "lv2_descriptor"));
  ASSERT_NE(descriptorOf, nullptr);
  const LV2_Descriptor* stereo = descriptorOf(1);
  ASSERT_NE(stereo, nullptr);
  const std::string bundle =
      std::filesystem::path(EMBERLINE_LV2_MODULE_PATH).parent_path().string() + "/";
  std::atomic<int> failures{0};
  onThreads([&] {
    // A host's URID map is its own to lock; one per thread here.
    UridMap urids;
    LV2_Handle instance = stereo->instantiate(stereo, 48000.0, bundle.c_str(), urids.list());
    if (instance == nullptr) {
      ++failures;
      return;
    }
    stereo->activate(instance);
    stereo->deactivate(instance);
    stereo->cleanup(instance);
  });
  EXPECT_EQ(failures.load(), 0);
  // The module stays loaded: its allocator's class pools live for the whole
  // process by design, so unloading it is not what this test is about.
}
#endif

}  // namespace
}  // namespace qln::test

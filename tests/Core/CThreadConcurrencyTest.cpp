/*
 * Checks CThread on real threads. A run executes threadProc on a separate thread bearing the set
 * name, and a second run while one is going is refused. A finished thread can run again, including
 * when high priority is asked for. CGatedThread holds each run inside threadProc until the test
 * raises its gate, so the test decides when a run ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "Core/CThread.h"
#include "ThreadSignal.h"

namespace qln::test {
namespace {

using test::ThreadSignal;

// Each run announces itself and waits for the test to let it return.
class CGatedThread : public CThread {
 public:
  ~CGatedThread() override {
    // Raises the gate once for every run not yet let through, so a test that stopped early does
    // not leave waitForEnd waiting forever. For example, two runs with the gate at 1 get one more
    // raise.
    for (int run = gate.value(); run < runs.load(); ++run) gate.raise();
    waitForEnd();
  }

  ThreadSignal started;
  ThreadSignal gate;
  std::atomic<int> runs{0};
  std::thread::id ranOn;
  std::string platformName;

 protected:
  void threadProc() override {
    const int run = ++runs;
    ranOn = std::this_thread::get_id();
    started.raise();
    // Run n waits until the gate has been raised n times, so the n-th raise releases run n.
    gate.waitFor(run);
#if defined(__linux__)
    // The buffer is larger than the 16 bytes the platform name can hold with its terminator.
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    platformName = buffer;
#endif
  }
};

TEST(CThreadConcurrencyTest, RunsTheProcedureOnANamedThreadAndRefusesASecondRun) {
  CGatedThread thread;
  thread.setName("emberline-render-worker");
  ASSERT_FALSE(thread.runThread(false));
  // started counts runs begun, so 1 means the first run is inside threadProc.
  ASSERT_TRUE(thread.started.waitFor(1));
  EXPECT_TRUE(thread.isRunning());

  CErrorPtr error = thread.runThread(false);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "@qlnstr_CThread_runThread_AlreadyRunning Thread is already running.");

  thread.gate.raise();
  thread.waitForEnd();
  EXPECT_FALSE(thread.isRunning());
  EXPECT_EQ(thread.runs.load(), 1);
  EXPECT_NE(thread.ranOn, std::this_thread::get_id());
  // id() names the thread that ran the procedure, not the caller.
  EXPECT_EQ(thread.ranOn, thread.id());
#if defined(__linux__)
  // The platform keeps 15 bytes; a longer name must be cut, not refused.
  EXPECT_EQ(thread.platformName, "emberline-rende");
#endif
}

TEST(CThreadConcurrencyTest, RunsAgainAfterReturningAndTakesAHighPriorityRefusalCalmly) {
  CGatedThread thread;
  ASSERT_FALSE(thread.runThread(false));
  thread.gate.raise();
  thread.waitForEnd();

  // Time-critical priority needs a permission the test may not have.
  ASSERT_FALSE(thread.runThread(true));
  // isHighPriority reports true after the high-priority run.
  EXPECT_TRUE(thread.isHighPriority());
  // The started count is cumulative, so the second run shows as 2.
  ASSERT_TRUE(thread.started.waitFor(2));
  thread.gate.raise();
  thread.waitForEnd();
  EXPECT_EQ(thread.runs.load(), 2);
}

}  // namespace
}  // namespace qln::test

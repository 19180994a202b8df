// The start gate and the terminate request of the worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/wait.h"
#include "tray/tests/test_clock.h"
#include "tray/worker_thread.h"

namespace halvex::tray {
namespace {

// The destructor stops and joins here because Pass() uses a member of this class, which would
// already be gone by the time the base destructor joined.
class CountingThread : public WorkerThread {
 public:
  explicit CountingThread(platform::Clock& clock) : WorkerThread(clock, testing::RunInPlace) {}
  ~CountingThread() override {
    RequestTerminate();
    Join();
  }
  uint32_t Pass() override {
    ++passes;
    return 1;
  }
  std::atomic<int> passes{0};

 private:
  const char* ThreadName() const override { return "CountingThread"; }
};

TEST(WorkerThread, SuspendedThreadRunsOnlyOnceResumed) {
  testing::InstantClock clock;
  CountingThread thread(clock);
  thread.Start(/*suspended=*/true);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(thread.passes.load(), 0);
  thread.Resume();
  thread.Resume();  // a second resume changes nothing
  // Two seconds on the clock, not 2000 sleeps (each a 15.6 ms tick on Windows 10 and later).
  EXPECT_TRUE(test_support::Eventually([&] { return thread.passes.load() > 0; }, 2000));
  thread.RequestTerminate();
  thread.Join();
  int after = thread.passes.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(thread.passes.load(), after);
}

// The terminate request also opens the gate, so Join() returns although Resume() was never called,
// and Run() leaves before its first pass.
TEST(WorkerThread, TerminateBeforeResumeEndsWithoutAPass) {
  testing::InstantClock clock;
  CountingThread thread(clock);
  thread.Start(/*suspended=*/true);
  thread.RequestTerminate();
  thread.Join();
  EXPECT_EQ(thread.passes.load(), 0);
}

}  // namespace
}  // namespace halvex::tray

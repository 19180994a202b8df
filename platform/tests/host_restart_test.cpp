// Restarting a program on the Linux host: the new process runs, and waits for the old one to end
// before it goes on (so it would not meet the old single-instance mutex).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/platform.h"
#include "platform/tests/virtual_pc_fixture.h"

namespace halvex::platform {
namespace {

constexpr const char* kRoleVariable = "HALVEX_TEST_RESTARTED_MARK";

TEST(HostVirtualPc, RestartedProgramWaitsForTheOneItReplaces) {
  if (const char* mark = std::getenv(kRoleVariable)) {
    // This process is the restarted program (the same test binary, started again).
    auto host = MakeHostPlatform();
    host->instance().AwaitPredecessor(10000);
    std::filesystem::path file(mark);
    bool old_gone_first = std::filesystem::exists(file.parent_path() / "old-ended");
    std::ofstream(file) << (old_gone_first ? "after" : "before");
    return;
  }
  testing::TempFolder root("restart");
  setenv("HALVEX_PC_ROOT", root.path().c_str(), 1);
  setenv(kRoleVariable, (root.path() / "restarted").c_str(), 1);
  pid_t old_program = fork();
  ASSERT_GE(old_program, 0);
  if (old_program == 0) {
    auto host = MakeHostPlatform();
    bool started = host->instance().RestartSelf();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // still running: the new one must wait
    std::ofstream(root.path() / "old-ended") << "x";
    _exit(started ? 0 : 1);
  }
  unsetenv(kRoleVariable);
  unsetenv("HALVEX_PC_ROOT");
  int status = 0;
  ASSERT_EQ(waitpid(old_program, &status, 0), old_program);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "RestartSelf failed";
  std::string outcome;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (outcome.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream(root.path() / "restarted") >> outcome;
  }
  EXPECT_EQ(outcome, "after");
}

}  // namespace
}  // namespace halvex::platform

// Halvex as separate processes on the virtual PC, driven as a user would through each PC's control
// socket: two programs on two PCs over the halvex-cable daemon, and the single-instance guard
// between two processes on one PC.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/tests/virtual_pc_fixture.h"
#include "tests/halvex_process_harness.h"

namespace {

using namespace halvex::testing;

TEST(HalvexProcesses, TwoProgramsLinkOverTheCableDaemonAndCloseFromTheMenu) {
  halvex::platform::testing::TempFolder folder("procs");
  CableProcess cable(folder.path(), HALVEX_CABLE_PROGRAM);
  ASSERT_TRUE(cable.Plug());
  TwoPrograms programs(folder.path(), HALVEX_PROGRAM);
  ASSERT_TRUE(programs.StartBoth());
  ASSERT_TRUE(programs.WaitLinked(20000)) << programs.Outputs();

  EXPECT_EQ(programs.Exit('A'), 0);
  EXPECT_EQ(programs.Exit('B'), 0);
  EXPECT_EQ(cable.Stop(), 0);
}

// The cable process goes away (an unplug) and starts again on the same addresses (a replug): both
// PCs plug it in again by themselves and the programs link again — whether the cable stayed out
// long enough for the library's watcher to see its drives go (three one-second polls) or came back
// at once, before the watcher saw anything but the programs' channels had lost the cable.
TEST(HalvexProcesses, ProgramsLinkAgainAfterTheCableProcessRestarts) {
  halvex::platform::testing::TempFolder folder("replug");
  CableProcess cable(folder.path(), HALVEX_CABLE_PROGRAM);
  ASSERT_TRUE(cable.Plug());
  TwoPrograms programs(folder.path(), HALVEX_PROGRAM);
  ASSERT_TRUE(programs.StartBoth());
  ASSERT_TRUE(programs.WaitLinked(20000)) << programs.Outputs();

  for (int out_ms : {4000, 0}) {
    SCOPED_TRACE("cable out for " + std::to_string(out_ms) + " ms");
    cable.Unplug();
    // Unplugged: the cable's drives are gone, and so is the link.
    EXPECT_TRUE(WaitForReply(programs.Socket('A'), "tray", "index=0", 10000));
    EXPECT_TRUE(WaitForReply(programs.Socket('B'), "tray", "index=0", 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(out_ms));

    ASSERT_TRUE(cable.Plug());
    auto replugged = Clock::now();
    // B's icon went to 0 at the unplug and goes to 1 when its drives come back; it shows A's
    // keyboard-and-mouse mode again only once A's program reaches B's through the cable.
    ASSERT_TRUE(WaitForReply(programs.Socket('B'), "tray", "index=4", 30000)) << programs.Outputs();
    std::printf("linked again %lld ms after the cable came back (out %d ms)\n", MsSince(replugged), out_ms);
  }

  // Still one program per PC, and both close normally.
  EXPECT_EQ(programs.Exit('A'), 0);
  EXPECT_EQ(programs.Exit('B'), 0);
  EXPECT_EQ(cable.Stop(), 0);
}

TEST(HalvexProcesses, SecondProgramOnTheSamePcEndsAtOnce) {
  halvex::platform::testing::TempFolder folder("single");
  std::string root = "HALVEX_PC_ROOT=" + folder.path().string();
  Child first({HALVEX_PROGRAM}, {root}, folder.path().string() + "/first.out");
  ASSERT_TRUE(first.started());
  // The first one has its mutex once its settings are written.
  auto registry = folder.path() / "registry.txt";
  for (int i = 0; i < 500 && !std::filesystem::exists(registry); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Child second({HALVEX_PROGRAM}, {root}, folder.path().string() + "/second.out");
  EXPECT_EQ(second.Wait(5000), 0) << second.Output();
  EXPECT_EQ(first.Wait(0), -1);  // still running
  first.Signal(SIGKILL);
  first.Wait(5000);
  // With the first gone, a new start runs.
  Child third({HALVEX_PROGRAM}, {root}, folder.path().string() + "/third.out");
  EXPECT_EQ(third.Wait(500), -1);
}

}  // namespace

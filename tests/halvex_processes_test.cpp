// Halvex as separate processes on the virtual PC: two programs on two PCs over the halvex-cable
// daemon, and the single-instance guard between two processes on one PC.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/virtual_pc_fixture.h"
#include "tests/child_process.h"

namespace {

using halvex::e2e::Child;
using halvex::e2e::WaitForText;

TEST(HalvexProcesses, TwoProgramsLinkOverTheCableDaemonAndExchangeMessages) {
  halvex::platform::testing::TempFolder folder("procs");
  std::string dir = folder.path().string();
  Child cable({HALVEX_CABLE_PROGRAM, "--a", dir + "/a.sock", "--b", dir + "/b.sock"}, {}, dir + "/cable.out");
  ASSERT_TRUE(cable.started());
  ASSERT_TRUE(WaitForText(cable, "\n", 5000));
  Child a({HALVEX_DEMO_PROGRAM, "--name", "A", "--actions", "clipboard,move,edge", "--close-after", "3500",
           "--timeout", "20000"},
          {"HALVEX_PC_ROOT=" + dir + "/pcA", "HALVEX_VIRTUAL_CABLE=" + dir + "/a.sock"}, dir + "/a.out");
  Child b({HALVEX_DEMO_PROGRAM, "--name", "B", "--timeout", "20000"},
          {"HALVEX_PC_ROOT=" + dir + "/pcB", "HALVEX_VIRTUAL_CABLE=" + dir + "/b.sock"}, dir + "/b.out");
  EXPECT_EQ(a.Wait(30000), 0);
  // B sees everything A did, and A's goodbye centres B's cursor again.
  EXPECT_TRUE(WaitForText(b, "[B] link down\n[B] cursor at 960,540", 5000));
  std::string out_b = b.Output();
  b.Signal(SIGKILL);
  cable.Signal(SIGTERM);
  EXPECT_EQ(cable.Wait(5000), 0);
  std::string out_a = a.Output();
  EXPECT_NE(out_a.find("[A] link up"), std::string::npos) << out_a;
  EXPECT_NE(out_a.find("[A] this PC's keyboard and mouse now go to the peer"), std::string::npos) << out_a;
  for (const char* line : {"[B] link up", "[B] clipboard now holds: \"Hello from the other PC\"",
                           "[B] cursor at 400,300", "[B] tray icon 4", "[B] link down"}) {
    EXPECT_NE(out_b.find(line), std::string::npos) << line << "\n" << out_b;
  }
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
  EXPECT_EQ(second.Wait(5000), 0);
  EXPECT_EQ(first.Wait(0), -1);  // still running
  first.Signal(SIGKILL);
  first.Wait(5000);
  // With the first gone, a new start runs.
  Child third({HALVEX_PROGRAM}, {root}, folder.path().string() + "/third.out");
  EXPECT_EQ(third.Wait(500), -1);
}

}  // namespace

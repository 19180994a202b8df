// Halvex as separate processes on the virtual PC, driven as a user would through each PC's control
// socket: two programs on two PCs over the halvex-cable daemon, and the single-instance guard
// between two processes on one PC.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/virtual_pc_fixture.h"
#include "tests/child_process.h"
#include "tests/control_client.h"

namespace {

using halvex::e2e::Child;
using halvex::e2e::ControlCommand;
using halvex::e2e::WaitForReply;
using halvex::e2e::WaitForText;

// Two Halvex programs on PCs A and B, each plugged into its end of a halvex-cable, seen only through
// the PCs' control sockets.
class TwoPrograms {
 public:
  explicit TwoPrograms(const std::filesystem::path& dir)
      : dir_(dir),
        a_({HALVEX_PROGRAM},
           {"HALVEX_PC_ROOT=" + (dir / "pcA").string(), "HALVEX_VIRTUAL_CABLE=" + CableEnd("a")},
           (dir / "a.out").string()),
        b_({HALVEX_PROGRAM},
           {"HALVEX_PC_ROOT=" + (dir / "pcB").string(), "HALVEX_VIRTUAL_CABLE=" + CableEnd("b")},
           (dir / "b.out").string()) {}
  std::string CableEnd(const std::string& end) const { return (dir_ / (end + ".sock")).string(); }
  std::filesystem::path Socket(char pc) const { return dir_ / (std::string("pc") + pc) / "control.sock"; }
  Child& a() { return a_; }
  Child& b() { return b_; }

  // The programs are linked once a user's "KM Switch" on A reaches B (B's tray icon follows). Before
  // the link is up the click opens A's "Remote control" window instead; it is closed and tried again.
  bool WaitLinked(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (ControlCommand(Socket('A'), "tray").find("index=0") == std::string::npos &&
          ControlCommand(Socket('B'), "tray").find("index=0") == std::string::npos) {
        ControlCommand(Socket('A'), "click-menu nKMS");
        if (WaitForReply(Socket('B'), "tray", "index=4", 1500)) return true;
        ControlCommand(Socket('A'), "close-form RemoteForm");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  std::filesystem::path dir_;
  Child a_, b_;
};

TEST(HalvexProcesses, TwoProgramsLinkOverTheCableDaemonAndCloseFromTheMenu) {
  halvex::platform::testing::TempFolder folder("procs");
  const auto dir = folder.path();
  Child cable({HALVEX_CABLE_PROGRAM, "--a", (dir / "a.sock").string(), "--b", (dir / "b.sock").string()}, {},
              (dir / "cable.out").string());
  ASSERT_TRUE(cable.started());
  ASSERT_TRUE(WaitForText(cable, "\n", 5000));
  TwoPrograms programs(dir);
  ASSERT_TRUE(programs.a().started() && programs.b().started());
  ASSERT_TRUE(programs.WaitLinked(20000)) << programs.a().Output() << programs.b().Output();

  ControlCommand(programs.Socket('A'), "click-menu nExit");
  EXPECT_EQ(programs.a().Wait(10000), 0);
  ControlCommand(programs.Socket('B'), "click-menu nExit");
  EXPECT_EQ(programs.b().Wait(10000), 0);
  cable.Signal(SIGTERM);
  EXPECT_EQ(cable.Wait(5000), 0);
}

// The cable process goes away (an unplug) and starts again on the same addresses (a replug): both
// PCs plug it in again by themselves and the programs link again.
TEST(HalvexProcesses, ProgramsLinkAgainAfterTheCableProcessRestarts) {
  halvex::platform::testing::TempFolder folder("replug");
  const auto dir = folder.path();
  const std::vector<std::string> cable_command = {HALVEX_CABLE_PROGRAM, "--a", (dir / "a.sock").string(),
                                                  "--b", (dir / "b.sock").string()};
  auto cable =
      std::make_unique<Child>(cable_command, std::vector<std::string>{}, (dir / "cable1.out").string());
  ASSERT_TRUE(WaitForText(*cable, "\n", 5000));
  TwoPrograms programs(dir);
  ASSERT_TRUE(programs.WaitLinked(20000)) << programs.a().Output() << programs.b().Output();

  cable->Signal(SIGKILL);
  cable->Wait(5000);
  // Unplugged: the cable's drives are gone, and so is the link.
  EXPECT_TRUE(WaitForReply(programs.Socket('A'), "tray", "index=0", 10000));
  EXPECT_TRUE(WaitForReply(programs.Socket('B'), "tray", "index=0", 10000));
  // The cable stays out long enough for the library's watcher to take the drives off its list (a
  // change of the drive letters counts once it has held for three polls of one second).
  std::this_thread::sleep_for(std::chrono::seconds(4));

  cable = std::make_unique<Child>(cable_command, std::vector<std::string>{}, (dir / "cable2.out").string());
  ASSERT_TRUE(WaitForText(*cable, "\n", 5000));
  auto replugged = std::chrono::steady_clock::now();
  // B's icon went to 0 at the unplug and goes to 1 when its drives come back; it shows A's
  // keyboard-and-mouse mode again only once A's program reaches B's through the cable.
  ASSERT_TRUE(WaitForReply(programs.Socket('B'), "tray", "index=4", 30000))
      << programs.a().Output() << programs.b().Output();
  auto relink_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - replugged)
          .count();
  RecordProperty("relink_ms", static_cast<int>(relink_ms));
  std::printf("linked again %lld ms after the cable came back\n", static_cast<long long>(relink_ms));

  // Still one program per PC, and both close normally.
  ControlCommand(programs.Socket('A'), "click-menu nExit");
  EXPECT_EQ(programs.a().Wait(10000), 0);
  ControlCommand(programs.Socket('B'), "click-menu nExit");
  EXPECT_EQ(programs.b().Wait(10000), 0);
  cable->Signal(SIGTERM);
  EXPECT_EQ(cable->Wait(5000), 0);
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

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

#include "platform/halftone_palette.h"
#include "platform/tests/virtual_pc_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/control_socket.h"
#include "tests/support/linked.h"
#include "tests/support/push_until_it_crosses.h"
#include "tests/support/two_programs.h"
#include "tests/support/wait.h"

namespace {

using halvex::test_support::CableProcess;
using halvex::test_support::Child;
using halvex::test_support::ControlCommand;
using halvex::test_support::Eventually;
using halvex::test_support::kControlPollMs;
using halvex::test_support::MenuSaysLinked;
using halvex::test_support::TwoPrograms;
using halvex::test_support::WaitForReply;

// Both programs end from their menus ("Exit"), then the cable process.
void ExitBothThenTheCable(TwoPrograms& programs, CableProcess& cable) {
  EXPECT_EQ(programs.Exit('A'), 0);
  EXPECT_EQ(programs.Exit('B'), 0);
  EXPECT_EQ(cable.Stop(), 0);
}

TEST(HalvexProcesses, TwoProgramsLinkOverTheCableDaemonAndCloseFromTheMenu) {
  halvex::platform::testing::TempFolder folder("procs");
  CableProcess cable(folder.path(), HALVEX_CABLE_PROGRAM);
  ASSERT_TRUE(cable.Plug());
  TwoPrograms programs(folder.path(), HALVEX_PROGRAM);
  ASSERT_TRUE(programs.StartBoth()) << programs.Outputs();
  ASSERT_TRUE(programs.WaitLinked(20000)) << programs.Outputs();

  ExitBothThenTheCable(programs, cable);
}

// Pushes A's pointer 30 pixels to the right until the crossing parks it in the corner.
bool PushUntilTheCrossingParks(const std::filesystem::path& socket) {
  const std::string parked = "cursor x=1919 y=1079";
  std::string answer;
  // A hook that ran late still crosses; the pointer stays parked a second before it comes back.
  return halvex::test_support::PushUntilItCrosses([&] { answer = ControlCommand(socket, "user-mouse 30 0"); },
                                                  [&] {
                                                    return answer.find(parked) != std::string::npos ||
                                                           ControlCommand(socket, "cursor").find(parked) !=
                                                               std::string::npos;
                                                  },
                                                  kControlPollMs);
}

// B's program stops (SIGSTOP: it reads nothing more, as a hung program or one going to sleep) just as
// A's pointer crosses to it: no acknowledgement comes, and A's pointer comes back at the edge it left
// through once the switching deadline is over, instead of staying parked with A's mouse swallowed.
TEST(HalvexProcesses, APeerThatStopsWhileThePointerCrossesGivesThePointerBack) {
  halvex::platform::testing::TempFolder folder("stopped");
  CableProcess cable(folder.path(), HALVEX_CABLE_PROGRAM);
  ASSERT_TRUE(cable.Plug());
  TwoPrograms programs(folder.path(), HALVEX_PROGRAM);
  ASSERT_TRUE(programs.StartBoth()) << programs.Outputs();
  ASSERT_TRUE(programs.WaitLinked(20000)) << programs.Outputs();
  programs.Program('B').Signal(SIGSTOP);
  ControlCommand(programs.Socket('A'), "user-mouse-to 1900 540");
  ASSERT_TRUE(PushUntilTheCrossingParks(programs.Socket('A')))
      << ControlCommand(programs.Socket('A'), "cursor");
  EXPECT_TRUE(WaitForReply(programs.Socket('A'), "cursor", "cursor x=1908 y=537", 10000))
      << ControlCommand(programs.Socket('A'), "cursor");
  // A's mouse is A's own again.
  EXPECT_EQ(ControlCommand(programs.Socket('A'), "user-mouse -8 3"), "cursor x=1900 y=540\nok\n");
  programs.Program('B').Signal(SIGCONT);
  ExitBothThenTheCable(programs, cable);
}

// The cable process goes away (an unplug) and starts again on the same addresses (a replug): both
// PCs plug it in again by themselves and the programs link again.
TEST(HalvexProcesses, ProgramsLinkAgainAfterTheCableProcessRestarts) {
  halvex::platform::testing::TempFolder folder("replug");
  CableProcess cable(folder.path(), HALVEX_CABLE_PROGRAM);
  ASSERT_TRUE(cable.Plug());
  TwoPrograms programs(folder.path(), HALVEX_PROGRAM);
  ASSERT_TRUE(programs.StartBoth()) << programs.Outputs();
  ASSERT_TRUE(programs.WaitLinked(20000)) << programs.Outputs();

  cable.Unplug();
  // Unplugged: the cable's drives are gone, and so is the link.
  EXPECT_TRUE(WaitForReply(programs.Socket('A'), "tray", "index=0", 10000));
  EXPECT_TRUE(WaitForReply(programs.Socket('B'), "tray", "index=0", 10000));
  // The cable stays out long enough for the library's watcher to take the drives off its list (a
  // change of the drive letters counts once it has held for three polls of one second).
  std::this_thread::sleep_for(std::chrono::seconds(4));

  ASSERT_TRUE(cable.Plug());
  auto replugged = std::chrono::steady_clock::now();
  // B's icon went to 0 at the unplug and goes to 1 when its drives come back; it shows A's
  // keyboard-and-mouse mode again only once A's program reaches B's through the cable.
  ASSERT_TRUE(WaitForReply(programs.Socket('B'), "tray", "index=4", 30000)) << programs.Outputs();
  auto relink_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - replugged)
          .count();
  RecordProperty("relink_ms", static_cast<int>(relink_ms));
  std::printf("linked again %lld ms after the cable came back\n", static_cast<long long>(relink_ms));

  // Still one program per PC, and both close normally.
  ExitBothThenTheCable(programs, cable);
}

TEST(HalvexProcesses, SecondProgramOnTheSamePcEndsAtOnce) {
  halvex::platform::testing::TempFolder folder("single");
  std::string root = "HALVEX_PC_ROOT=" + folder.path().string();
  Child first({HALVEX_PROGRAM}, {root}, folder.path().string() + "/first.out");
  ASSERT_TRUE(first.started());
  // The first one holds its mutex once its tray icon shows: the icon comes after the single-instance
  // test. (Its registry file comes earlier; on a busy PC the mutex may follow it by far.)
  ASSERT_TRUE(WaitForReply(folder.path() / "control.sock", "tray", "tray index=", 20000));
  Child second({HALVEX_PROGRAM}, {root}, folder.path().string() + "/second.out");
  EXPECT_EQ(second.Wait(5000), 0);
  EXPECT_EQ(first.Wait(0), -1);  // still running
  first.Signal(SIGKILL);
  first.Wait(5000);
  // With the first gone, a new start runs.
  Child third({HALVEX_PROGRAM}, {root}, folder.path().string() + "/third.out");
  EXPECT_EQ(third.Wait(500), -1);
}

// The viewer end to end: A opens "KVM PIP" on B's screen, which a script sets and then changes; A's
// viewer bitmap comes to hold B's screen exactly (palette indices), and a click in the viewer moves
// and clicks B's cursor at the scaled position.
class ScreenSharingProcesses : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  std::string Ask(const std::string& pc, const std::string& commands) {
    return halvex::test_support::ControlScript(dir_ + "/pc" + pc + "/control.sock", commands);
  }
  bool AskUntil(const std::string& pc, const std::string& command, const std::string& expected, int ms) {
    return Eventually([&] { return Ask(pc, command).find(expected) != std::string::npos; }, ms,
                      kControlPollMs);
  }
  bool Linked(const std::string& pc, int ms) {
    return Eventually([&] { return MenuSaysLinked(Ask(pc, "menu\n")); }, ms, kControlPollMs);
  }
  // B's screen as palette indices, mapped as B maps them.
  std::vector<uint8_t> Indices(const std::vector<uint8_t>& rgb) {
    halvex::platform::NearestPaletteIndex nearest;
    std::vector<uint8_t> indices;
    for (size_t i = 0; i < rgb.size(); i += 3) indices.push_back(nearest(rgb[i], rgb[i + 1], rgb[i + 2]));
    return indices;
  }
  // The pixels of A's viewer bitmap, through pip-image into a PGM.
  std::vector<uint8_t> ViewerPixels() {
    std::string path = dir_ + "/pip.pgm";
    if (Ask("A", "pip-image " + path + "\n").find("ok") == std::string::npos) return {};
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return w == kWidth && h == kHeight ? pixels : std::vector<uint8_t>{};
  }
  bool ViewerShows(const std::vector<uint8_t>& expected, int ms) {
    return Eventually([&] { return ViewerPixels() == expected; }, ms, kControlPollMs);
  }

  halvex::platform::testing::TempFolder folder_{"pip"};
  std::string dir_ = folder_.path().string();
};

TEST_F(ScreenSharingProcesses, ViewerShowsThePeersScreenExactlyAndClicksThrough) {
  CableProcess cable(folder_.path(), HALVEX_CABLE_PROGRAM);
  ASSERT_TRUE(cable.Plug({}, 5000));
  TwoPrograms programs(folder_.path(), HALVEX_PROGRAM);
  programs.Launch('A');
  programs.Launch('B', {"HALVEX_PC_SCREEN=" + std::to_string(kWidth) + "x" + std::to_string(kHeight)});
  ASSERT_TRUE(Linked("A", 20000)) << programs.Program('A').Output();
  ASSERT_TRUE(Linked("B", 20000)) << programs.Program('B').Output();

  // A picture with flat areas, gradients and noise.
  std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &rgb[(size_t{static_cast<size_t>(y)} * kWidth + x) * 3];
      p[0] = static_cast<uint8_t>(x < 320 ? x * 255 / 319 : 40);
      p[1] = static_cast<uint8_t>(y * 255 / 479);
      p[2] = static_cast<uint8_t>(y > 400 ? (x * 7919 + y * 104729) % 256 : 128);
    }
  }
  {
    std::ofstream ppm(dir_ + "/b.ppm", std::ios::binary);
    ppm << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    ppm.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  }
  ASSERT_EQ(Ask("B", "set-screen " + dir_ + "/b.ppm\n"), "ok\n");
  ASSERT_EQ(Ask("A", "click-menu nPIP\n"), "ok\n");
  ASSERT_TRUE(AskUntil("A", "forms\n", "name=SCRForm visible=1", 5000));
  EXPECT_TRUE(ViewerShows(Indices(rgb), 15000));

  // The screen changes: the change arrives as well.
  ASSERT_EQ(Ask("B", "fill-screen 100 50 200 120 ff0000\n"), "ok\n");
  for (int y = 50; y < 170; ++y)
    for (int x = 100; x < 300; ++x) {
      uint8_t* p = &rgb[(size_t{static_cast<size_t>(y)} * kWidth + x) * 3];
      p[0] = 255, p[1] = 0, p[2] = 0;
    }
  EXPECT_TRUE(ViewerShows(Indices(rgb), 15000));

  // A client area of 320 x 240 shows B's 640 x 480: a click at (100, 50) lands at (200, 100).
  ASSERT_EQ(Ask("A", "resize-form SCRForm 320 240\n"), "ok\n");
  ASSERT_EQ(Ask("B", "clear-input-events\n"), "ok\n");
  ASSERT_EQ(Ask("A",
                "form-mouse SCRForm SCRImage enter\nform-mouse SCRForm SCRImage down left 100 50\n"
                "form-mouse SCRForm SCRImage up left 100 50\n"),
            "ok\nok\nok\n");
  EXPECT_TRUE(AskUntil("B", "cursor\n", "cursor x=200 y=100", 5000));
  EXPECT_TRUE(AskUntil("B", "input-events\n", "mouse flags=4 ", 5000));
  std::string events = Ask("B", "input-events\n");
  EXPECT_NE(events.find("mouse flags=2 "), std::string::npos) << events;

  // Closing the viewer stops B's stream.
  ASSERT_EQ(Ask("A", "close-form SCRForm\n"), "ok\n");
  EXPECT_TRUE(AskUntil("A", "forms\n", "name=SCRForm visible=0", 5000));
  programs.Program('A').Signal(SIGTERM);
  programs.Program('B').Signal(SIGTERM);
  programs.Program('A').Wait(5000);
  programs.Program('B').Wait(5000);
  cable.Stop();
}

}  // namespace

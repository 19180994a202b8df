// Halvex as separate processes on the virtual PC: two programs on two PCs over the halvex-cable
// daemon, and the single-instance guard between two processes on one PC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/halftone_palette.h"
#include "platform/tests/control_socket_client.h"
#include "platform/tests/virtual_pc_fixture.h"

extern char** environ;

namespace {

// A child process with extra environment variables, its output in a file.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& output)
      : output_(output) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.push_back(*e);
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    started_ = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (started_ && !exited_) {
      kill(pid_, SIGKILL);
      Wait(5000);
    }
  }
  bool started() const { return started_; }
  // The exit code, or -1 when the process still runs after `ms`.
  int Wait(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!exited_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return code_;
  }
  void Signal(int signal) { kill(pid_, signal); }
  std::string Output() const {
    std::ifstream in(output_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string output_;
  pid_t pid_ = 0;
  bool started_ = false;
  bool exited_ = false;
  int code_ = -1;
};

bool WaitForText(const Child& child, const std::string& text, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (child.Output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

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

// The viewer end to end: A opens "KVM PIP" on B's screen, which a script sets and then changes; A's
// viewer bitmap comes to hold B's screen exactly (palette indices), and a click in the viewer moves
// and clicks B's cursor at the scaled position.
class ScreenSharingProcesses : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  std::string Ask(const std::string& pc, const std::string& commands) {
    return halvex::platform::testing::AskControlSocket(dir_ + "/pc" + pc + "/control.sock", commands);
  }
  bool AskUntil(const std::string& pc, const std::string& command, const std::string& expected, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (Ask(pc, command).find(expected) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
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
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (ViewerPixels() == expected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  halvex::platform::testing::TempFolder folder_{"pip"};
  std::string dir_ = folder_.path().string();
};

TEST_F(ScreenSharingProcesses, ViewerShowsThePeersScreenExactlyAndClicksThrough) {
  Child cable({HALVEX_CABLE_PROGRAM, "--a", dir_ + "/a.sock", "--b", dir_ + "/b.sock"}, {},
              dir_ + "/cable.out");
  ASSERT_TRUE(WaitForText(cable, "\n", 5000));
  Child a({HALVEX_PROGRAM}, {"HALVEX_PC_ROOT=" + dir_ + "/pcA", "HALVEX_VIRTUAL_CABLE=" + dir_ + "/a.sock"},
          dir_ + "/a.out");
  Child b({HALVEX_PROGRAM},
          {"HALVEX_PC_ROOT=" + dir_ + "/pcB", "HALVEX_VIRTUAL_CABLE=" + dir_ + "/b.sock",
           "HALVEX_PC_SCREEN=" + std::to_string(kWidth) + "x" + std::to_string(kHeight)},
          dir_ + "/b.out");
  ASSERT_TRUE(AskUntil("A", "menu\n", "name=nPIP caption=\"KVM PIP\" visible=1 enabled=1", 20000))
      << a.Output();
  ASSERT_TRUE(AskUntil("B", "menu\n", "name=nPIP caption=\"KVM PIP\" visible=1 enabled=1", 20000))
      << b.Output();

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
  ASSERT_EQ(Ask("A", "resize-form SCRForm 336 279\n"), "ok\n");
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
  a.Signal(SIGTERM);
  b.Signal(SIGTERM);
  a.Wait(5000);
  b.Wait(5000);
  cable.Signal(SIGTERM);
  cable.Wait(5000);
}

}  // namespace

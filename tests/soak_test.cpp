// Soak: two linked Halvex programs over halvex-cable under mixed traffic (A's viewer streaming B's
// changing screen, clipboard both ways, files, switches) for HALVEX_SOAK_SECONDS
// (120 by default; 1800 for the long run by hand), driven through their control sockets. Each
// program's resident memory, threads and open files (from /proc) are taken after a warm-up and at
// the end; growth beyond the bounds below fails, and so does a program that stops answering.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/virtual_pc_fixture.h"
#include "tests/host_files.h"
#include "tests/peer_screen.h"
#include "tests/support/two_programs.h"
#include "tests/support/wait.h"

namespace halvex::testing {
namespace {

using namespace test_support;  // the kit: the two-program harness, its waits and its clock

// Growth allowed between the two samples. Threads may not grow at all; a control connection or
// a file being sent or received may be open at either sample.
constexpr long kRssGrowthKib = 16 * 1024;
constexpr int kThreadGrowth = 0;
constexpr int kOpenFileGrowth = 4;
constexpr int kWarmUpSeconds = 10;

struct Footprint {
  long rss_kib = -1;
  int threads = -1;
  int open_files = -1;
};

Footprint Measure(pid_t pid) {
  Footprint f;
  const std::filesystem::path proc = "/proc/" + std::to_string(pid);
  std::ifstream status(proc / "status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) f.rss_kib = std::strtol(line.c_str() + 6, nullptr, 10);
    if (line.rfind("Threads:", 0) == 0)
      f.threads = static_cast<int>(std::strtol(line.c_str() + 8, nullptr, 10));
  }
  std::error_code error;
  f.open_files = 0;
  for (auto it = std::filesystem::directory_iterator(proc / "fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++f.open_files;
  return f;
}

void Print(const char* when, char pc, const Footprint& f) {
  std::printf("soak %-5s PC %c: resident %ld KiB, %d threads, %d open files\n", when, pc, f.rss_kib,
              f.threads, f.open_files);
}

int SoakSeconds() {
  const char* text = std::getenv("HALVEX_SOAK_SECONDS");
  int seconds = text ? std::atoi(text) : 120;
  return seconds > kWarmUpSeconds ? seconds : kWarmUpSeconds + 1;
}

// One user action of the mixed traffic, and its check: true when what the user did arrived.
struct Traffic {
  const char* what;
  std::function<bool(TwoPrograms&, int round)> act;
};

// Text copied on `from` shows on the other PC's clipboard.
bool ClipboardReaches(TwoPrograms& p, char from, int round) {
  const char to = from == 'A' ? 'B' : 'A';
  const std::string text = std::string("soak-from-") + from + "-" + std::to_string(round) + "-end";
  p.Ask(from, "set-clipboard " + text);
  return Eventually([&] { return p.Ask(to, "clipboard").find(text) != std::string::npos; }, 10000,
                    kControlPollMs);
}

// A file dropped on A arrives whole on B's Desktop, where B's user deletes it again.
bool FileReaches(TwoPrograms& p, int round) {
  const std::string content =
      "soak file, round " + std::to_string(round) + "\n" + e2e::RandomBytes(200000, round);
  e2e::Write(p.Root('A') / "C" / "data" / "soak.bin", content);
  const auto received = p.Root('B') / "C" / "Users" / "User" / "Desktop" / "soak.bin";
  if (p.Ask('A', "drop-files SCRForm \"C:\\\\data\\\\soak.bin\"") != "ok\n") return false;
  bool whole = Eventually([&] { return e2e::Read(received) == content; }, 20000, kControlPollMs);
  // Both transfer windows close once the file is done; then the next drop starts afresh.
  whole = whole && Eventually(
                       [&] {
                         return p.Ask('A', "form Transfer").find("visible=1") == std::string::npos &&
                                p.Ask('B', "form Transfer").find("visible=1") == std::string::npos;
                       },
                       10000, kControlPollMs);
  std::filesystem::remove(received);
  return whole;
}

// A's user watches B's screen in the "KVM PIP" viewer, opened again when "KM Switch" closed it.
struct Viewer {
  TwoPrograms& programs;
  e2e::PaintedScreen& screen_b;
  std::filesystem::path pgm;
  bool Showing() const {
    return programs.Ask('A', "forms").find("name=SCRForm visible=1") != std::string::npos;
  }
  bool Open() const {
    if (!Showing() && programs.Ask('A', "click-menu nPIP") != "ok\n") return false;
    return Eventually([&] { return Showing(); }, 5000, kControlPollMs);
  }
  // The viewer holds B's screen with every change so far.
  bool ShowsB() const { return e2e::ViewerShows(programs.Socket('A'), pgm, screen_b, 20000); }
};

// In this order, so the viewer is open through the clipboard, the file and the switch, and still
// at the round's end.
std::vector<Traffic> MixedTraffic(const Viewer& viewer) {
  return {
      // "KM Switch" on A hands B's tray to A's keyboard and mouse: a message over the link. It also
      // closes A's viewer, after that message: B may show the switch while A's viewer is still closing,
      // and a viewer seen open then would not be opened again.
      {"KM Switch on A",
       [&viewer](TwoPrograms& p, int) {
         p.Ask('A', "click-menu nKMS");
         return WaitForReply(p.Socket('B'), "tray", "index=4 ", 5000) &&
                Eventually([&] { return !viewer.Showing(); }, 5000, kControlPollMs);
       }},
      {"B's screen in A's viewer", [&viewer](TwoPrograms&, int) { return viewer.Open() && viewer.ShowsB(); }},
      {"clipboard A to B", [](TwoPrograms& p, int round) { return ClipboardReaches(p, 'A', round); }},
      {"clipboard B to A", [](TwoPrograms& p, int round) { return ClipboardReaches(p, 'B', round); }},
      {"a 200 KB file A to B", [](TwoPrograms& p, int round) { return FileReaches(p, round); }},
      // A switch command goes to the cable, which tells the other PC.
      {"Switch Audio on B",
       [](TwoPrograms& p, int) { return p.Ask('B', "click-menu SW_A").find("ok") != std::string::npos; }},
  };
}

TEST(Soak, MixedTrafficKeepsBothProgramsFlat) {
  platform::testing::TempFolder folder("soak");
  CableProcess cable(folder.path(), HALVEX_CABLE_PROGRAM);
  ASSERT_TRUE(cable.Plug());
  TwoPrograms programs(folder.path(), HALVEX_PROGRAM);
  ASSERT_TRUE(programs.StartBoth());
  ASSERT_TRUE(programs.WaitLinked(30000)) << programs.Outputs();

  // B's screen changes before every action, so the stream runs beside the other traffic.
  e2e::PaintedScreen screen_b(programs.Socket('B'));
  ASSERT_TRUE(screen_b.FillAll({20, 60, 140})) << screen_b.LastAnswer();
  const Viewer viewer{programs, screen_b, folder.path() / "viewer.pgm"};
  const std::vector<Traffic> traffic = MixedTraffic(viewer);
  int screen_step = 0;
  const int seconds = SoakSeconds();
  const auto start = Clock::now();
  Footprint first[2];
  bool sampled = false;
  int round = 0;
  long long actions = 0;
  while (MsSince(start) < seconds * 1000LL) {
    if (!sampled && MsSince(start) >= kWarmUpSeconds * 1000LL) {
      first[0] = Measure(programs.Program('A').pid());
      first[1] = Measure(programs.Program('B').pid());
      sampled = true;
    }
    for (const Traffic& t : traffic) {
      ASSERT_TRUE(screen_b.Change(++screen_step)) << screen_b.LastAnswer();
      EXPECT_TRUE(t.act(programs, round)) << t.what << " in round " << round << "\n" << programs.Outputs();
      ++actions;
      if (HasFailure()) break;
    }
    if (HasFailure()) break;
    ++round;
    // Both programs still answer between the rounds.
    ASSERT_NE(programs.Ask('A', "sync").find("ok"), std::string::npos) << programs.Outputs();
    ASSERT_NE(programs.Ask('B', "sync").find("ok"), std::string::npos) << programs.Outputs();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The viewer stayed open since the round's start and holds B's latest change.
  EXPECT_TRUE(viewer.Showing());
  EXPECT_TRUE(viewer.ShowsB()) << e2e::ViewerDifference(programs.Socket('A'), viewer.pgm, screen_b);
  const Footprint last[2] = {Measure(programs.Program('A').pid()), Measure(programs.Program('B').pid())};
  std::printf("soak: %d s, %lld user actions (", seconds, actions);
  for (size_t i = 0; i < traffic.size(); ++i) std::printf("%s%s", i ? ", " : "", traffic[i].what);
  std::printf(")\n");
  for (int i = 0; i < 2; ++i) {
    const char pc = static_cast<char>('A' + i);
    Print("start", pc, first[i]);
    Print("end", pc, last[i]);
    EXPECT_LE(last[i].rss_kib, first[i].rss_kib + kRssGrowthKib) << "PC " << pc;
    EXPECT_LE(last[i].threads, first[i].threads + kThreadGrowth) << "PC " << pc;
    EXPECT_LE(last[i].open_files, first[i].open_files + kOpenFileGrowth) << "PC " << pc;
  }

  // Still linked and usable: "KM Switch" on A reaches B; both close from their menus.
  EXPECT_TRUE(programs.WaitLinked(10000)) << programs.Outputs();
  EXPECT_EQ(programs.Exit('A'), 0);
  EXPECT_EQ(programs.Exit('B'), 0);
  EXPECT_EQ(cable.Stop(), 0);
}

}  // namespace
}  // namespace halvex::testing

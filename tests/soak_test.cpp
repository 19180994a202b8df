// Soak: two linked Halvex programs over halvex-cable under mixed traffic for HALVEX_SOAK_SECONDS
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
#include "tests/halvex_process_harness.h"

namespace halvex::testing {
namespace {

// Growth allowed between the two samples. Threads may not grow at all; a control connection or
// a file being sent may be open at either sample.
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

// One user action of the mixed traffic; the soak runs them in turn.
struct Traffic {
  const char* what;
  std::function<void(TwoPrograms&, int round)> act;
};

std::vector<Traffic> MixedTraffic() {
  return {
      {"clipboard text copied on A",
       [](TwoPrograms& p, int round) {
         p.Ask('A', "set-clipboard soak text from A, round " + std::to_string(round));
       }},
      {"clipboard text copied on B",
       [](TwoPrograms& p, int round) {
         p.Ask('B', "set-clipboard soak text from B, round " + std::to_string(round));
       }},
      // "KM Switch" on A hands B's tray to A's keyboard and mouse: a message over the link.
      {"KM Switch on A", [](TwoPrograms& p, int) { p.Ask('A', "click-menu nKMS"); }},
      // A switch command goes to the cable, which tells the other PC.
      {"Switch Audio on B", [](TwoPrograms& p, int) { p.Ask('B', "click-menu SW_A"); }},
  };
}

TEST(Soak, MixedTrafficKeepsBothProgramsFlat) {
  platform::testing::TempFolder folder("soak");
  CableProcess cable(folder.path(), HALVEX_CABLE_PROGRAM);
  ASSERT_TRUE(cable.Plug());
  TwoPrograms programs(folder.path(), HALVEX_PROGRAM);
  ASSERT_TRUE(programs.StartBoth());
  ASSERT_TRUE(programs.WaitLinked(30000)) << programs.Outputs();

  const std::vector<Traffic> traffic = MixedTraffic();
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
      t.act(programs, round);
      ++actions;
    }
    ++round;
    // Both programs still answer between the rounds.
    ASSERT_NE(programs.Ask('A', "sync").find("ok"), std::string::npos) << programs.Outputs();
    ASSERT_NE(programs.Ask('B', "sync").find("ok"), std::string::npos) << programs.Outputs();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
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

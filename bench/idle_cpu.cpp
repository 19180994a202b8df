// idle_cpu: what a linked pair of Halvex programs costs while nobody uses them. Starts halvex-cable and
// two Halvex programs on two virtual PCs, waits until both are linked ("KVM PIP" usable), then reads
// the CPU time of each process and each of its threads from /proc over a measuring window.
//
//   idle_cpu [--seconds N]   (default 20)
// Prints one line per thread and per process: CPU time and its share of one core.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/two_programs.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;
using halvex::test_support::CableProcess;
using halvex::test_support::TwoPrograms;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// utime + stime in clock ticks from a /proc stat line (fields 14 and 15, after the command in parentheses).
long long CpuTicks(const fs::path& stat) {
  std::string line = ReadFile(stat);
  size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

struct Sample {
  long long process = 0;
  std::map<std::string, long long> threads;  // "name (tid)" -> ticks
};

Sample Take(pid_t pid) {
  Sample s;
  fs::path proc = "/proc/" + std::to_string(pid);
  s.process = CpuTicks(proc / "stat");
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(proc / "task", ec)) {
    std::string name = ReadFile(task.path() / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    s.threads[name + " (" + task.path().filename().string() + ")"] = CpuTicks(task.path() / "stat");
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 20;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--seconds") seconds = std::atoi(argv[i + 1]);
  }
  fs::path dir = fs::temp_directory_path() / ("halvex-idle-" + std::to_string(getpid()));
  fs::create_directories(dir);
  CableProcess cable(dir, HALVEX_CABLE_PROGRAM);
  cable.Plug({}, 5000);
  TwoPrograms programs(dir, HALVEX_PROGRAM);
  const std::vector<char> pcs = {'A', 'B'};
  for (char pc : pcs) programs.Launch(pc);
  const bool linked = halvex::test_support::Eventually(
      [&] { return programs.PipEnabled('A') && programs.PipEnabled('B'); }, 30000, 100);
  int code = 0;
  if (!linked) {
    std::printf("the two programs did not link within 30 s\n");
    code = 1;
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the sync exchange settles
    std::vector<Sample> before, after;
    for (char pc : pcs) before.push_back(Take(programs.Program(pc).pid()));
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (char pc : pcs) after.push_back(Take(programs.Program(pc).pid()));
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("idle linked pair, %d s: CPU per thread and per program (share of one core)\n", seconds);
    for (size_t i = 0; i < pcs.size(); ++i) {
      const char name = pcs[i];
      for (const auto& [thread, ticks] : after[i].threads) {
        long long used = ticks - (before[i].threads.count(thread) ? before[i].threads[thread] : 0);
        std::printf("  %c %-28s %7.3f s  %6.2f %%\n", name, thread.c_str(), used / tick,
                    100.0 * used / tick / wall);
      }
      long long used = after[i].process - before[i].process;
      std::printf("Halvex %c: %.3f s CPU in %.1f s = %.2f %% of one core\n", name, used / tick, wall,
                  100.0 * used / tick / wall);
    }
  }
  for (char pc : pcs) programs.Kill(pc);
  cable.Stop();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return code;
}

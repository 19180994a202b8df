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

#include "tests/support/child_process.h"
#include "tests/support/control_socket.h"
#include "tests/support/linked.h"

namespace {

namespace fs = std::filesystem;
using halvex::test_support::Child;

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

bool Linked(const fs::path& root) {
  return halvex::test_support::MenuSaysLinked(halvex::test_support::Control(root, "menu"));
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 20;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--seconds") seconds = std::atoi(argv[i + 1]);
  }
  fs::path dir = fs::temp_directory_path() / ("halvex-idle-" + std::to_string(getpid()));
  fs::create_directories(dir);
  Child cable({HALVEX_CABLE_PROGRAM, "--a", (dir / "a.sock").string(), "--b", (dir / "b.sock").string()}, {},
              (dir / "cable.out").string());
  halvex::test_support::WaitForText(cable, "\n", 5000);
  std::vector<std::unique_ptr<Child>> programs;
  for (const char* side : {"a", "b"}) {
    fs::path root = dir / (std::string("pc") + side);
    programs.push_back(std::make_unique<Child>(
        std::vector<std::string>{HALVEX_PROGRAM},
        std::vector<std::string>{"HALVEX_PC_ROOT=" + root.string(),
                                 "HALVEX_VIRTUAL_CABLE=" + (dir / (std::string(side) + ".sock")).string()},
        (dir / (std::string(side) + ".out")).string()));
  }
  bool linked = false;
  for (int i = 0; i < 300 && !linked; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    linked = Linked(dir / "pca") && Linked(dir / "pcb");
  }
  int code = 0;
  if (!linked) {
    std::printf("the two programs did not link within 30 s\n");
    code = 1;
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the sync exchange settles
    std::vector<Sample> before, after;
    for (const auto& p : programs) before.push_back(Take(p->pid()));
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const auto& p : programs) after.push_back(Take(p->pid()));
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("idle linked pair, %d s: CPU per thread and per program (share of one core)\n", seconds);
    for (size_t i = 0; i < programs.size(); ++i) {
      const char* name = i == 0 ? "A" : "B";
      for (const auto& [thread, ticks] : after[i].threads) {
        long long used = ticks - (before[i].threads.count(thread) ? before[i].threads[thread] : 0);
        std::printf("  %s %-28s %7.3f s  %6.2f %%\n", name, thread.c_str(), used / tick,
                    100.0 * used / tick / wall);
      }
      long long used = after[i].process - before[i].process;
      std::printf("Halvex %s: %.3f s CPU in %.1f s = %.2f %% of one core\n", name, used / tick, wall,
                  100.0 * used / tick / wall);
    }
  }
  programs.clear();  // killed and reaped
  cable.Signal(SIGTERM);
  cable.Wait(5000);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return code;
}

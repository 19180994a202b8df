// Halvex programs and the halvex-cable daemon as child processes, seen only as their users see
// them: through each virtual PC's control socket (<root>/control.sock). Shared by the process
// tests, the fault matrix and the soak (tests/README.md: which harness for which test).
#pragma once

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/control_socket.h"
#include "tests/support/linked.h"
#include "tests/support/wait.h"

namespace halvex::test_support {

using Clock = std::chrono::steady_clock;

inline long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The halvex-cable daemon on <dir>/a.sock and <dir>/b.sock; started again on the same addresses
// it is an unplug and a replug for both PCs.
class CableProcess {
 public:
  CableProcess(std::filesystem::path dir, std::string program)
      : dir_(std::move(dir)), program_(std::move(program)) {}
  std::string End(char end) const { return (dir_ / (std::string(1, end) + ".sock")).string(); }

  // Plugs it in: starts it with `knobs` (such as "--set", "usb2=0", or "--cost") and waits up to
  // `ready_ms` for its ready line (an error line instead means it did not start).
  bool Plug(const std::vector<std::string>& knobs = {}, int ready_ms = 10000) {
    std::vector<std::string> argv = {program_, "--a",           End('a'),    "--b",
                                     End('b'), "--faults-file", FaultsFile()};
    argv.insert(argv.end(), knobs.begin(), knobs.end());
    process_ = std::make_unique<Child>(argv, std::vector<std::string>{},
                                       (dir_ / ("cable" + std::to_string(++starts_) + ".out")).string());
    applied_ = 0;
    return process_->started() && WaitForText(*process_, "halvex-cable ready", ready_ms);
  }
  // Faults for the running cable, such as "--set-b corrupt-reads=3"; true once it took them.
  bool Inject(const std::string& faults) {
    if (!process_) return false;
    std::ofstream(FaultsFile()) << faults << "\n";
    process_->Signal(SIGUSR1);
    const std::string mark = "faults applied";
    return Eventually(
        [&] {
          std::string output = process_->Output();
          int count = 0;
          for (size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1))
            ++count;
          if (count <= applied_) return false;
          applied_ = count;
          return true;
        },
        5000, 10);
  }
  // Pulls it out as a user pulls a cable: the process dies without a word.
  void Unplug() {
    if (!process_) return;
    process_->Signal(SIGKILL);
    process_->Wait(5000);
    process_.reset();
  }
  // Stops it orderly; its exit code.
  int Stop() {
    if (!process_) return 0;
    process_->Signal(SIGTERM);
    int code = process_->Wait(5000);
    process_.reset();
    return code;
  }

 private:
  std::string FaultsFile() const { return (dir_ / "cable-faults.txt").string(); }

  std::filesystem::path dir_;
  std::string program_;
  int starts_ = 0;
  int applied_ = 0;  // "faults applied" lines seen in this process's output
  std::unique_ptr<Child> process_;
};

// Halvex on the virtual PCs A and B, each plugged into its end of the cable in `dir`.
class TwoPrograms {
 public:
  TwoPrograms(std::filesystem::path dir, std::string program)
      : dir_(std::move(dir)), program_(std::move(program)) {}
  ~TwoPrograms() {
    Kill('A');
    Kill('B');
  }

  std::filesystem::path Root(char pc) const { return dir_ / (std::string("pc") + pc); }
  std::filesystem::path Socket(char pc) const { return Root(pc) / "control.sock"; }
  std::string Ask(char pc, const std::string& command) const { return ControlCommand(Socket(pc), command); }
  Child& Program(char pc) { return *slot(pc); }

  // Starts Halvex on `pc` and waits until its control socket answers. `environment` adds to the
  // PC's own variables (such as "HALVEX_PC_SCREEN=640x480").
  bool Start(char pc, const std::vector<std::string>& environment = {}) {
    return Launch(pc, environment) && WaitForReply(Socket(pc), "sync", "ok", 20000);
  }
  bool StartBoth() { return Start('A') && Start('B'); }
  // Starts Halvex on `pc` without waiting: for a test whose own first wait (the link) covers it.
  bool Launch(char pc, const std::vector<std::string>& environment = {}) {
    const std::string end(1, static_cast<char>(pc - 'A' + 'a'));
    std::vector<std::string> variables = {"HALVEX_PC_ROOT=" + Root(pc).string(),
                                          "HALVEX_VIRTUAL_CABLE=" + (dir_ / (end + ".sock")).string()};
    variables.insert(variables.end(), environment.begin(), environment.end());
    slot(pc) = std::make_unique<Child>(std::vector<std::string>{program_}, variables,
                                       (dir_ / (std::string("pc") + pc + ".out")).string());
    return slot(pc)->started();
  }
  // The program dies at once (killed by the system or a crash).
  void Kill(char pc) {
    if (!slot(pc)) return;
    slot(pc)->Signal(SIGKILL);
    slot(pc)->Wait(5000);
    slot(pc).reset();
  }
  // The user chooses "Exit": the program's exit code, -1 when it still runs after 10 s.
  int Exit(char pc) { return EndsAfter(pc, "click-menu nExit"); }
  // Windows ends the session (log-off, shut-down): the program's exit code, -1 when it still runs after 10 s.
  int EndSession(char pc) { return EndsAfter(pc, "session-end"); }
  bool Running(char pc) { return slot(pc) && slot(pc)->Running(); }

  // "KVM PIP" on the PC's menu is enabled only while its program is linked to the peer's.
  bool PipEnabled(char pc) const { return MenuSaysLinked(Ask(pc, "menu")); }
  bool TrayIs(char pc, int index) const {
    return Ask(pc, "tray").find("index=" + std::to_string(index) + " ") != std::string::npos;
  }
  // Both programs say they are linked: a cable, and "KVM PIP" usable on both menus.
  bool WaitBothLinked(int ms) const {
    return Eventually(
        [&] { return !TrayIs('A', 0) && !TrayIs('B', 0) && PipEnabled('A') && PipEnabled('B'); }, ms,
        kControlPollMs);
  }
  // The link carries the programs' messages: once both menus say linked, the user's "KM Switch" on
  // A reaches B (B's tray icon follows).
  bool WaitLinked(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    if (!WaitBothLinked(ms)) return false;
    Ask('A', "click-menu nKMS");
    return WaitForReply(Socket('B'), "tray", "index=4 ", MsLeft(end, 2000));
  }
  std::string Outputs() const {
    std::string text;
    for (char pc : {'A', 'B'}) {
      std::ifstream in(dir_ / (std::string("pc") + pc + ".out"));
      std::stringstream s;
      s << in.rdbuf();
      text += std::string("--- PC ") + pc + ":\n" + s.str();
    }
    return text;
  }

 private:
  std::unique_ptr<Child>& slot(char pc) { return pc == 'A' ? a_ : b_; }
  int EndsAfter(char pc, const std::string& command) {
    if (!slot(pc)) return -1;
    Ask(pc, command);
    int code = slot(pc)->Wait(10000);
    if (code != -1) slot(pc).reset();
    return code;
  }
  std::filesystem::path dir_;
  std::string program_;
  std::unique_ptr<Child> a_, b_;
};

}  // namespace halvex::test_support

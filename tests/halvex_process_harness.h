// Halvex programs and the halvex-cable daemon as child processes, seen only as their users see
// them: through each virtual PC's control socket (<root>/control.sock). Shared by the process
// tests, the fault matrix and the soak.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace halvex::testing {

using Clock = std::chrono::steady_clock;

inline long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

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
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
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
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return started_; }
  pid_t pid() const { return pid_; }
  // The exit code (128 + signal when killed), or -1 when the process still runs after `ms`.
  int Wait(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!exited_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (Clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return code_;
  }
  bool Running() { return Wait(0) == -1; }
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

inline bool WaitForText(const Child& child, const std::string& text, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (child.Output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// One command to a virtual PC's control socket: its whole answer, empty when none came.
inline std::string Control(const std::filesystem::path& socket_path, const std::string& command) {
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return "";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = socket_path.string();
  if (path.size() >= sizeof address.sun_path) {
    close(s);
    return "";
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  std::string reply;
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::string line = command + "\n";
    if (write(s, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
      char buffer[4096];
      // The answer ends with a line "ok" or "error ...".
      while (reply.find("\nok\n") == std::string::npos && reply.rfind("ok\n", 0) != 0 &&
             reply.find("error") == std::string::npos) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) break;
        ssize_t n = read(s, buffer, sizeof buffer);
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
      }
    }
  }
  close(s);
  return reply;
}

inline bool WaitForReply(const std::filesystem::path& socket, const std::string& command,
                         const std::string& text, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (Control(socket, command).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The halvex-cable daemon on <dir>/a.sock and <dir>/b.sock; started again on the same addresses
// it is an unplug and a replug for both PCs.
class CableProcess {
 public:
  CableProcess(std::filesystem::path dir, std::string program)
      : dir_(std::move(dir)), program_(std::move(program)) {}
  std::string End(char end) const { return (dir_ / (std::string(1, end) + ".sock")).string(); }

  // Plugs it in: starts it with `knobs` (such as "--set", "usb2=0") and waits for its ready line.
  bool Plug(const std::vector<std::string>& knobs = {}) {
    std::vector<std::string> argv = {program_, "--a", End('a'), "--b", End('b')};
    argv.insert(argv.end(), knobs.begin(), knobs.end());
    process_ = std::make_unique<Child>(argv, std::vector<std::string>{},
                                       (dir_ / ("cable" + std::to_string(++starts_) + ".out")).string());
    return process_->started() && WaitForText(*process_, "\n", 10000);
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
  std::filesystem::path dir_;
  std::string program_;
  int starts_ = 0;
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
  std::string Ask(char pc, const std::string& command) const { return Control(Socket(pc), command); }
  Child& Program(char pc) { return *slot(pc); }

  // Starts Halvex on `pc` and waits until its control socket answers.
  bool Start(char pc) {
    const std::string end(1, static_cast<char>(pc - 'A' + 'a'));
    slot(pc) = std::make_unique<Child>(
        std::vector<std::string>{program_},
        std::vector<std::string>{"HALVEX_PC_ROOT=" + Root(pc).string(),
                                 "HALVEX_VIRTUAL_CABLE=" + (dir_ / (end + ".sock")).string()},
        (dir_ / (std::string("pc") + pc + ".out")).string());
    return slot(pc)->started() && WaitForReply(Socket(pc), "sync", "ok", 20000);
  }
  bool StartBoth() { return Start('A') && Start('B'); }
  // The program dies at once (killed by the system or a crash).
  void Kill(char pc) {
    if (!slot(pc)) return;
    slot(pc)->Signal(SIGKILL);
    slot(pc)->Wait(5000);
    slot(pc).reset();
  }
  // The user chooses "Exit": the program's exit code, -1 when it still runs after 10 s.
  int Exit(char pc) {
    if (!slot(pc)) return -1;
    Ask(pc, "click-menu nExit");
    int code = slot(pc)->Wait(10000);
    if (code != -1) slot(pc).reset();
    return code;
  }
  bool Running(char pc) { return slot(pc) && slot(pc)->Running(); }

  // "KVM PIP" on the PC's menu is enabled only while its program is linked to the peer's.
  bool PipEnabled(char pc) const {
    std::istringstream menu(Ask(pc, "menu"));
    for (std::string line; std::getline(menu, line);)
      if (line.find("name=nPIP ") != std::string::npos) return line.find(" enabled=1") != std::string::npos;
    return false;
  }
  bool TrayIs(char pc, int index) const {
    return Ask(pc, "tray").find("index=" + std::to_string(index) + " ") != std::string::npos;
  }
  // Both programs say they are linked: a cable, and "KVM PIP" usable on both menus.
  bool WaitBothLinked(int ms) const {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (!TrayIs('A', 0) && !TrayIs('B', 0) && PipEnabled('A') && PipEnabled('B')) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The link carries the programs' messages: once both menus say linked, the user's "KM Switch" on
  // A reaches B (B's tray icon follows).
  bool WaitLinked(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    if (!WaitBothLinked(ms)) return false;
    Ask('A', "click-menu nKMS");
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return WaitForReply(Socket('B'), "tray", "index=4 ", static_cast<int>(std::max<long long>(left, 2000)));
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
  std::filesystem::path dir_;
  std::string program_;
  std::unique_ptr<Child> a_, b_;
};

}  // namespace halvex::testing

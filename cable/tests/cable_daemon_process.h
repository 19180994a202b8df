// halvex-cable as a child process of a test (Linux), its standard output read through a pipe.
// The including test program defines HALVEX_CABLE_PROGRAM, the daemon's path.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace halvex::cable::testing {

class CableDaemonProcess {
 public:
  explicit CableDaemonProcess(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv{const_cast<char*>(HALVEX_CABLE_PROGRAM)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(HALVEX_CABLE_PROGRAM, argv.data());
      _exit(127);
    }
    close(out[1]);
    stdout_ = out[0];
  }
  CableDaemonProcess(const CableDaemonProcess&) = delete;
  CableDaemonProcess& operator=(const CableDaemonProcess&) = delete;
  ~CableDaemonProcess() {
    if (pid_ > 0 && !reaped_) Stop(SIGKILL);
    if (stdout_ >= 0) close(stdout_);
  }

  // The first line of standard output, waiting up to 10 s; empty when none came.
  std::string FirstLine() {
    std::string line;
    char c = 0;
    while (stdout_ >= 0 && line.find('\n') == std::string::npos) {
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0 || read(stdout_, &c, 1) != 1) break;
      line += c;
    }
    return line;
  }
  // Whether the daemon said that both ends accept connections.
  bool Ready() { return FirstLine().rfind("halvex-cable ready", 0) == 0; }

  // Sends `signal` (0: none, only waits) and returns the exit status, or -1 when it did not exit normally.
  int Stop(int signal = SIGTERM) {
    if (pid_ <= 0 || reaped_) return -1;
    if (signal != 0) kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  bool reaped_ = false;
};

}  // namespace halvex::cable::testing

// A child process of a test (a Halvex program, the cable daemon) with extra environment variables and
// its output in a file; killed when the test lets go of it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/wait.h"

extern char** environ;

namespace halvex::test_support {

// A child process with extra environment variables, its output in a file (appended to, so a program
// started again on the same PC adds to what the first one wrote).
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
  // The exit code, or -1 when the process still runs after `ms`.
  int Wait(int ms) {
    return Eventually([this] { return Reaped(); }, ms, 10) ? code_ : -1;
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
  bool Reaped() {
    int status = 0;
    if (!exited_ && waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return exited_;
  }

  std::string output_;
  pid_t pid_ = 0;
  bool started_ = false;
  bool exited_ = false;
  int code_ = -1;
};

inline bool WaitForText(const Child& child, const std::string& text, int ms) {
  return Eventually([&] { return child.Output().find(text) != std::string::npos; }, ms, 20);
}

}  // namespace halvex::test_support

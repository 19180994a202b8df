// Linux programs run on the virtual PC named by the environment, served on its control socket.
// Restarting re-executes the program
// with its arguments and environment; the new process gets the read end of a pipe whose write end
// only this process holds, so it can wait for this one to end (the pipe reads end-of-file then).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/virtual/pc/control_server.h"
#include "platform/virtual/pc/virtual_pc.h"

extern char** environ;

namespace halvex::platform {
namespace {

constexpr const char* kRestartVariable = "HALVEX_RESTART_PIPE";
constexpr int kRestartFd = 200;  // where the new process finds the pipe

std::vector<std::string> OwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  std::vector<std::string> arguments;
  std::string argument;
  for (char c : content.str()) {
    if (c == '\0') {
      arguments.push_back(argument);
      argument.clear();
    } else {
      argument += c;
    }
  }
  return arguments;
}

bool RespawnSelf() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  std::vector<std::string> arguments = OwnArguments();
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  const std::string restart_prefix = std::string(kRestartVariable).append("=");
  for (char** variable = environ; *variable; ++variable) {
    if (std::string_view(*variable).substr(0, restart_prefix.size()) != restart_prefix)
      environment.push_back(*variable);
  }
  environment.push_back(restart_prefix);
  environment.back().append(std::to_string(kRestartFd));
  std::vector<char*> envp;
  for (auto& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], kRestartFd);  // the copy loses close-on-exec
  pid_t child = 0;
  int result = argv.size() > 1
                   ? posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data())
                   : -1;
  posix_spawn_file_actions_destroy(&actions);
  close(ends[0]);
  // The write end stays open (close-on-exec) until this process ends; that is the signal.
  (void)ends[1];
  return result == 0;
}

void AwaitRestartingProcess(uint32_t timeout_ms) {
  const char* value = std::getenv(kRestartVariable);
  if (!value || std::string(value) != std::to_string(kRestartFd)) return;
  unsetenv(kRestartVariable);
  pollfd wait_for{kRestartFd, POLLIN, 0};
  // Readable (end-of-file) or hung up once the old process has gone.
  if (fcntl(kRestartFd, F_GETFD) != -1) {
    poll(&wait_for, 1, static_cast<int>(timeout_ms));
    close(kRestartFd);
  }
}

// A program's own PC, reachable from outside through its control socket.
class HostVirtualPc : public VirtualPc {
 public:
  explicit HostVirtualPc(VirtualPcConfig config)
      : VirtualPc(std::move(config)), server_(*this, this->config().root / "control.sock") {}

 private:
  ControlServer server_;
};

}  // namespace

std::unique_ptr<Platform> MakeHostPlatform() {
  VirtualPcConfig config = VirtualPcConfig::FromEnvironment();
  config.restart = RespawnSelf;
  config.await_predecessor = AwaitRestartingProcess;
  return std::make_unique<HostVirtualPc>(std::move(config));
}

}  // namespace halvex::platform

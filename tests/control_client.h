// The test side of a virtual PC's control socket (<root>/control.sock): one command line, its whole
// answer (data lines, then "ok" or "error ..."), as a user's tool such as socat sees it.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/wait.h"

namespace halvex::e2e {

// The whole answer to `command`, empty when nobody answers (no program, or none within `wait_ms`).
inline std::string ControlCommand(const std::filesystem::path& socket_path, const std::string& command,
                                  int wait_ms = 5000) {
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
    // A program that goes away in the middle is an empty answer, not a SIGPIPE for the test.
    if (send(s, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
      char buffer[4096];
      // The answer ends with a line "ok" or "error ...".
      while (reply.find("\nok\n") == std::string::npos && reply.rfind("ok\n", 0) != 0 &&
             reply.find("error") == std::string::npos) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, wait_ms) <= 0) break;
        ssize_t n = read(s, buffer, sizeof buffer);
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
      }
    }
  }
  close(s);
  return reply;
}

// A program's control socket under its PC's root.
inline std::string Control(const std::filesystem::path& pc_root, const std::string& command) {
  return ControlCommand(pc_root / "control.sock", command);
}

// Waits until the answer to `command` holds `text`; false after `ms`.
inline bool WaitForReply(const std::filesystem::path& socket, const std::string& command,
                         const std::string& text, int ms) {
  return test_support::Eventually(
      [&] { return ControlCommand(socket, command).find(text) != std::string::npos; }, ms,
      test_support::kControlPollMs);
}

}  // namespace halvex::e2e

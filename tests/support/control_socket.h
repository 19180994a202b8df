// The test side of a virtual PC's control socket (<root>/control.sock), as a user's tool such as socat
// sees it: one command line and its whole answer (data lines, then "ok" or "error ..."), or a script of
// lines and every answer (Linux only: the socket is a Unix-domain socket).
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

namespace halvex::test_support {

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

// Sends `commands` (lines), closes its side and reads every answer until the program closes its own.
inline std::string ControlScript(const std::filesystem::path& socket_path, const std::string& commands) {
  int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(client);
    return "no connection";
  }
  (void)!::write(client, commands.data(), commands.size());
  ::shutdown(client, SHUT_WR);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::read(client, buffer, sizeof buffer)) > 0;)
    answer.append(buffer, static_cast<size_t>(n));
  ::close(client);
  return answer;
}

// A program's control socket under its PC's root.
inline std::string Control(const std::filesystem::path& pc_root, const std::string& command) {
  return ControlCommand(pc_root / "control.sock", command);
}

// Waits until the answer to `command` holds `text`; false after `ms`.
inline bool WaitForReply(const std::filesystem::path& socket, const std::string& command,
                         const std::string& text, int ms) {
  return Eventually([&] { return ControlCommand(socket, command).find(text) != std::string::npos; }, ms,
                    kControlPollMs);
}

}  // namespace halvex::test_support

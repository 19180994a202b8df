// Talks to a virtual PC's control socket as a script does: sends the command lines, closes its side and
// reads every answer (Linux only: the socket is a Unix-domain socket).
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace halvex::platform::testing {

inline std::string AskControlSocket(const std::filesystem::path& socket_path, const std::string& commands) {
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

}  // namespace halvex::platform::testing

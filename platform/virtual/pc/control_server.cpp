/*
 * Lets another process drive the virtual PC with lines of text. The constructor starts one thread
 * running Serve, which repeats Bind until it has a listening socket and then accepts clients;
 * ServeClient splits the received bytes into lines and sends back what control_.Execute returns.
 * Waiting for clients and their input is done in short polls, so that the thread soon notices the
 * stop_ flag set by the destructor.
 */
#include "platform/virtual/pc/control_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace halvex::platform {
namespace {

constexpr int kPollMs = 100;
constexpr size_t kLongestCommand = 1 << 20;  // a longer line is refused, not buffered without end

bool FillAddress(const std::filesystem::path& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, text.c_str(), text.size() + 1);
  return true;
}

bool SendAll(int socket, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ControlServer::ControlServer(VirtualPc& pc, std::filesystem::path socket_path)
    : control_(pc), socket_path_(std::move(socket_path)) {
  sockaddr_un address;
  if (!FillAddress(socket_path_, &address)) {
    std::fprintf(stderr, "halvex: the control socket path is too long: %s\n", socket_path_.c_str());
    return;
  }
  thread_ = std::thread([this] { Serve(); });
}

ControlServer::~ControlServer() {
  stop_ = true;
  // May take one poll slice, 100 ms while serving or 200 ms between attempts to bind, and longer
  // if a command or a send is in progress.
  if (thread_.joinable()) thread_.join();
}

int ControlServer::Bind() {
  sockaddr_un address;
  FillAddress(socket_path_, &address);
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return -1;
  // The mask belongs to the whole process, so it is put back directly after bind.
  mode_t old_mask = ::umask(0077);  // only this user may drive the PC
  int bound = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::umask(old_mask);
  if (bound != 0 && errno == EADDRINUSE) {
    // Someone listening there is a live program of this PC: leave it alone. Else the file is stale.
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A stale file refuses the connection because no process listens behind it any more.
    bool alive = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) ::close(probe);
    if (!alive) {
      ::unlink(socket_path_.c_str());
      old_mask = ::umask(0077);
      bound = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
      ::umask(old_mask);
    }
  }
  if (bound != 0 || ::listen(listener, 4) != 0) {
    ::close(listener);
    return -1;
  }
  return listener;
}

void ControlServer::Serve() {
  int listener = -1;
  while (!stop_ && listener < 0) {
    listener = Bind();
    if (listener < 0) ::poll(nullptr, 0, 2 * kPollMs);
  }
  // No listener here means the server was stopped before it could bind; returning keeps the unlink
  // below from removing a socket file that another program serves.
  if (listener < 0) return;
  serving_ = true;
  while (!stop_) {
    pollfd ready{listener, POLLIN, 0};
    if (::poll(&ready, 1, kPollMs) <= 0) continue;
    int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ServeClient(client);
    ::close(client);
  }
  serving_ = false;
  ::close(listener);
  ::unlink(socket_path_.c_str());
}

void ControlServer::ServeClient(int client) {
  std::string pending;
  char buffer[4096];
  while (!stop_) {
    pollfd ready{client, POLLIN, 0};
    int events = ::poll(&ready, 1, kPollMs);
    if (events < 0 && errno != EINTR) return;
    if (events <= 0) continue;
    ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the client has gone
    pending.append(buffer, static_cast<size_t>(n));
    size_t end;
    // One receive may bring several commands or part of one: from a first line, a newline and half
    // a second line, the first is executed and the half stays in pending until its newline
    // arrives.
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!SendAll(client, control_.Execute(line))) return;
    }
    // Only an unfinished line is left here, so many short commands sent at once do not count
    // towards the limit.
    if (pending.size() > kLongestCommand) {
      SendAll(client, "error command line too long\n");
      return;
    }
  }
}

}  // namespace halvex::platform

// Covers Unix-domain sockets and loopback TCP on Linux; loopback TCP only on Windows (winsock).
#include "platform/virtual/cable/stream_socket.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace halvex::platform {
namespace {

constexpr const char kTcpPrefix[] = "tcp:127.0.0.1:";

#ifdef _WIN32
using Native = SOCKET;
constexpr Native kInvalid = INVALID_SOCKET;
// Every valid socket holds one reference on the winsock library (winsock counts them).
bool StartSockets() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}
void StopSockets() {
  WSACleanup();
}
void CloseNative(Native s) {
  closesocket(s);
}
std::string LastError() {
  return "socket error " + std::to_string(WSAGetLastError());
}
#else
using Native = int;
constexpr Native kInvalid = -1;
// Without this flag, sending to a closed peer raises SIGPIPE, which by default ends the process;
// with it send fails and SendAll returns false.
constexpr int kSendFlags = MSG_NOSIGNAL;
bool StartSockets() {
  return true;
}
void StopSockets() {}
void CloseNative(Native s) {
  ::close(s);
}
// To be called before CloseNative, which may overwrite errno.
std::string LastError() {
  return std::strerror(errno);
}
#endif

Native ToNative(intptr_t handle) {
  return static_cast<Native>(handle);
}
intptr_t FromNative(Native s) {
  return s == kInvalid ? -1 : static_cast<intptr_t>(s);
}

// Nagle's algorithm could otherwise hold back a small frame until earlier data is acknowledged.
void SetNoDelay(Native s, bool tcp) {
  if (!tcp) return;
  int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

bool IsTcp(Native s) {
  sockaddr_storage a{};
  socklen_t length = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) return false;
  return a.ss_family == AF_INET;
}

#ifndef _WIN32
bool UnixAddress(const std::string& path, sockaddr_un* a, std::string* error) {
  *a = sockaddr_un{};
  a->sun_family = AF_UNIX;
  // The path needs room for its terminating zero: with the 108 bytes Linux has in sun_path, 107
  // characters fit and 108 are refused.
  if (path.empty() || path.size() >= sizeof a->sun_path) {
    *error = "socket path empty or too long: " + path;
    return false;
  }
  std::memcpy(a->sun_path, path.c_str(), path.size() + 1);
  return true;
}
#endif

}  // namespace

std::string CableAddress::ToString() const {
  return tcp ? kTcpPrefix + std::to_string(port) : path;
}

std::optional<CableAddress> ParseCableAddress(const std::string& text) {
  CableAddress address;
  if (text.rfind("tcp:", 0) == 0) {
    // Text that starts like TCP but names another host is refused, not taken for a file path:
    // tcp:localhost:7000 gives nothing.
    if (text.rfind(kTcpPrefix, 0) != 0) return std::nullopt;
    const char* begin = text.c_str() + sizeof kTcpPrefix - 1;
    const char* end = text.c_str() + text.size();
    unsigned port = 0;
    auto [ptr, ec] = std::from_chars(begin, end, port);
    // The whole rest must be a number in range: 7000 passes, 7000x stops before the end, 70000
    // parses but is above 65535, and an empty rest is an error. Port 0 passes.
    if (ec != std::errc() || ptr != end || begin == end || port > 65535) return std::nullopt;
    address.tcp = true;
    address.port = static_cast<uint16_t>(port);
    return address;
  }
  if (text.empty()) return std::nullopt;
  address.path = text;
  return address;
}

StreamSocket::StreamSocket(intptr_t handle) : handle_(handle) {}

StreamSocket::~StreamSocket() {
  Close();
}

// The handle moves together with its reference on the socket library; the source is left at -1, so
// its destructor closes nothing.
StreamSocket::StreamSocket(StreamSocket&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

StreamSocket& StreamSocket::operator=(StreamSocket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    shut_down_ = other.shut_down_.load();
    other.handle_ = -1;
  }
  return *this;
}

bool StreamSocket::valid() const {
  return handle_ != -1;
}

StreamSocket StreamSocket::Connect(const CableAddress& address, std::string* error) {
  if (!StartSockets()) {
    *error = "sockets unavailable";
    return {};
  }
  Native s = kInvalid;
  if (address.tcp) {
    s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = LoopbackAddress(address.port);
    if (s != kInvalid && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      *error = LastError();
      CloseNative(s);
      s = kInvalid;
    }
  } else {
#ifdef _WIN32
    *error = "Unix-domain sockets are not available here; use tcp:127.0.0.1:PORT";
#else
    sockaddr_un a;
    if (UnixAddress(address.path, &a, error)) {
      s = socket(AF_UNIX, SOCK_STREAM, 0);
      if (s != kInvalid && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        *error = LastError();
        CloseNative(s);
        s = kInvalid;
      }
    }
#endif
  }
  // No StreamSocket will own the reference that StartSockets took, so it is given back here; after
  // a success Close does that.
  if (s == kInvalid) {
    StopSockets();
    return {};
  }
  SetNoDelay(s, address.tcp);
  return StreamSocket(FromNative(s));
}

StreamSocket StreamSocket::Listen(const CableAddress& address, std::string* error) {
  if (!StartSockets()) {
    *error = "sockets unavailable";
    return {};
  }
  Native s = kInvalid;
  bool bound = false;
  if (address.tcp) {
    s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != kInvalid) {
      int on = 1;
      // On Linux this lets a restarted listener bind its port while old connections still linger
      // in TIME_WAIT.
      setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
      sockaddr_in a = LoopbackAddress(address.port);
      bound = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
  } else {
#ifdef _WIN32
    *error = "Unix-domain sockets are not available here; use tcp:127.0.0.1:PORT";
#else
    sockaddr_un a;
    struct stat st {};
    // lstat looks at a symbolic link itself, so a link at the path is refused even if it leads to
    // a socket. When nothing exists there, lstat fails and the unlink has nothing to remove.
    if (!UnixAddress(address.path, &a, error)) {
      // error set
    } else if (lstat(address.path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
      *error = address.path + " exists and is not a socket";
    } else {
      ::unlink(address.path.c_str());  // a stale socket of an earlier run
      s = socket(AF_UNIX, SOCK_STREAM, 0);
      bound = s != kInvalid && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
#endif
  }
  if (s != kInvalid && (!bound || listen(s, 4) != 0)) {
    // A more exact message set above is kept, so *error should be empty when Listen is called.
    if (error->empty()) *error = LastError();
    CloseNative(s);
    s = kInvalid;
  }
  if (s == kInvalid) {
    if (error->empty()) *error = LastError();
    StopSockets();
    return {};
  }
  return StreamSocket(FromNative(s));
}

bool StreamSocket::WaitReadable(uint32_t timeout_ms) {
  Native s = ToNative(handle_);
#ifdef _WIN32
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  timeval wait{static_cast<long>(timeout_ms / 1000), static_cast<long>(timeout_ms % 1000) * 1000};
  return select(0, &readable, nullptr, nullptr, &wait) > 0;
#else
  pollfd p{s, POLLIN, 0};
  // A hang-up or error counts as readable, so that the recv that follows reports it and the caller
  // does not wait on.
  return poll(&p, 1, static_cast<int>(timeout_ms)) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
#endif
}

StreamSocket StreamSocket::Accept(uint32_t timeout_ms) {
  if (!valid() || !WaitReadable(timeout_ms)) return {};
  Native s = ToNative(handle_);
  // The accepted socket needs a library reference of its own, since its Close gives one back
  // independently of the listener.
  if (!StartSockets()) return {};
  Native c = accept(s, nullptr, nullptr);
  if (c == kInvalid) {
    StopSockets();
    return {};
  }
  SetNoDelay(c, IsTcp(c));
  return StreamSocket(FromNative(c));
}

bool StreamSocket::SendAll(std::span<const uint8_t> bytes) {
  return SendAll(bytes, {});
}

bool StreamSocket::SendAll(std::span<const uint8_t> head, std::span<const uint8_t> tail) {
  if (!valid()) return false;
  std::array<std::span<const uint8_t>, 2> parts{head, tail};
  size_t first = 0;  // the first part with bytes left
  for (;;) {
    while (first < parts.size() && parts[first].empty()) ++first;
    if (first == parts.size()) return true;
    const size_t count = parts.size() - first;
    long n = -1;
#ifdef _WIN32
    std::array<WSABUF, 2> buffers{};
    for (size_t i = 0; i < count; ++i) {
      buffers[i].len = static_cast<ULONG>(std::min<size_t>(parts[first + i].size(), 1 << 20));
      buffers[i].buf = reinterpret_cast<CHAR*>(const_cast<uint8_t*>(parts[first + i].data()));
    }
    DWORD sent = 0;
    if (WSASend(ToNative(handle_), buffers.data(), static_cast<DWORD>(count), &sent, 0, nullptr, nullptr) ==
        0)
      n = static_cast<long>(sent);
#else
    std::array<iovec, 2> buffers{};
    for (size_t i = 0; i < count; ++i) {
      buffers[i].iov_base = const_cast<uint8_t*>(parts[first + i].data());
      buffers[i].iov_len = std::min<size_t>(parts[first + i].size(), 1 << 20);
    }
    msghdr message{};
    message.msg_iov = buffers.data();
    message.msg_iovlen = count;
    n = sendmsg(ToNative(handle_), &message, kSendFlags);
    if (n < 0 && errno == EINTR) continue;
#endif
    if (n <= 0) return false;
    for (auto left = static_cast<size_t>(n); left > 0;) {
      const size_t taken = std::min(left, parts[first].size());
      parts[first] = parts[first].subspan(taken);
      left -= taken;
      if (parts[first].empty()) ++first;
    }
  }
}

long StreamSocket::Receive(uint8_t* buffer, size_t length) {
  if (!valid()) return -1;
  for (;;) {
    if (shut_down_) return -1;
    // Each wait lasts at most 100 ms, so shut_down_ is looked at again even when nothing arrives.
    if (!WaitReadable(100)) continue;
    auto n = recv(ToNative(handle_), reinterpret_cast<char*>(buffer),
                  static_cast<int>(std::min<size_t>(length, 1 << 20)), 0);
#ifndef _WIN32
    if (n < 0 && errno == EINTR) continue;
#endif
    return n < 0 ? -1 : static_cast<long>(n);
  }
}

void StreamSocket::Shutdown() {
  if (!valid()) return;
  // The flag ends Receive at its next slice even if the call below does not wake it. handle_ is
  // left alone, so its number cannot be reused while another thread still works with it.
  shut_down_ = true;
#ifdef _WIN32
  shutdown(ToNative(handle_), SD_BOTH);
#else
  shutdown(ToNative(handle_), SHUT_RDWR);
#endif
}

// Repeated calls do nothing. No other thread may be using the socket by now: handle_ is a plain
// field, and the system may give its number to a new descriptor.
void StreamSocket::Close() {
  if (!valid()) return;
  CloseNative(ToNative(handle_));
  handle_ = -1;
  StopSockets();
}

// Tells which port the system chose after listening on port 0. An invalid or Unix-domain socket
// gives 0.
uint16_t StreamSocket::LocalPort() const {
  if (!valid()) return 0;
  sockaddr_in a{};
  socklen_t length = sizeof a;
  if (getsockname(ToNative(handle_), reinterpret_cast<sockaddr*>(&a), &length) != 0 ||
      a.sin_family != AF_INET) {
    return 0;
  }
  return ntohs(a.sin_port);
}

}  // namespace halvex::platform

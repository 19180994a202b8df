// A stream socket for the virtual cable: a Unix-domain socket path or loopback TCP written
// "tcp:127.0.0.1:PORT". Portable to winsock (mingw), where only TCP is available. Connected sockets
// have TCP_NODELAY set; sends never raise SIGPIPE.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace halvex::platform {

struct CableAddress {
  bool tcp = false;
  std::string path;   // Unix-domain socket
  uint16_t port = 0;  // TCP on 127.0.0.1; 0 asks for any free port when listening
  std::string ToString() const;
};

// Only loopback TCP addresses are accepted: the cable is never reachable from another machine.
std::optional<CableAddress> ParseCableAddress(const std::string& text);

class StreamSocket {
 public:
  StreamSocket() = default;
  ~StreamSocket();
  StreamSocket(StreamSocket&& other) noexcept;
  StreamSocket& operator=(StreamSocket&& other) noexcept;
  StreamSocket(const StreamSocket&) = delete;
  StreamSocket& operator=(const StreamSocket&) = delete;

  static StreamSocket Connect(const CableAddress& address, std::string* error);
  // A Unix-domain listener replaces a stale socket file at its path, but no other kind of file.
  static StreamSocket Listen(const CableAddress& address, std::string* error);

  // Waits up to `timeout_ms` for a connection; an invalid socket when none came.
  StreamSocket Accept(uint32_t timeout_ms);
  bool SendAll(std::span<const uint8_t> bytes);
  // `head` then `tail`, gathered by the system: one call for a frame's header and its data.
  bool SendAll(std::span<const uint8_t> head, std::span<const uint8_t> tail);
  // Bytes read; 0 when the peer closed; -1 on an error or after Shutdown.
  long Receive(uint8_t* buffer, size_t length);
  // Ends both directions; a Receive waiting in another thread returns -1 within a tenth of a second
  // (winsock's shutdown does not wake a blocked recv, so Receive waits in short slices). The handle
  // stays until Close.
  void Shutdown();
  void Close();

  bool valid() const;
  uint16_t LocalPort() const;

 private:
  explicit StreamSocket(intptr_t handle);
  bool WaitReadable(uint32_t timeout_ms);
  intptr_t handle_ = -1;
  std::atomic<bool> shut_down_{false};
};

}  // namespace halvex::platform

// Serves the two ends of a Cable over the virtual cable protocol: one listening address per end
// (a Unix-domain socket path or tcp:127.0.0.1:PORT), one PC connection per end at a time. A connection
// plugs its end in; its close, or a frame that cannot be parsed, unplugs that end only. Portable
// (used by halvex-cable on Linux and by tests on both systems).
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cable/cable.h"
#include "platform/virtual/cable/stream_socket.h"

namespace halvex::cable {

class CableServer {
 public:
  CableServer(Cable& cable, std::array<std::string, 2> addresses);
  ~CableServer();
  CableServer(const CableServer&) = delete;
  CableServer& operator=(const CableServer&) = delete;

  // Listens on both addresses; false with *error when either cannot be used.
  bool Start(std::string* error);
  // The address a PC connects to (with the port chosen when the address asked for port 0).
  std::string BoundAddress(int end) const;
  // Closes every connection and listener and removes the socket files this server created.
  void Stop();
  bool Serving(int end) const;  // a PC is connected to this end

  struct Connection;  // one PC's connection (internal)

 private:
  struct EndSlot {
    std::string address;
    platform::CableAddress parsed;
    platform::StreamSocket listener;
    std::thread acceptor;
    mutable std::mutex mutex;
    std::shared_ptr<Connection> connection;
    std::thread server;
  };

  void AcceptLoop(int end);
  void Serve(int end, std::shared_ptr<Connection> connection);

  Cable& cable_;
  std::array<EndSlot, 2> slots_;
  std::atomic<bool> stopping_{false};
};

}  // namespace halvex::cable

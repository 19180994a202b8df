// Serves a virtual PC's control interface on a Unix-domain socket (<root>/control.sock, owner only):
// one command per line, answered as VirtualPcControl answers. Clients are served one after another.
// When another live program of the same PC holds the socket, this one waits and takes it over once
// that program has gone (a restarted program thus becomes reachable); a stale socket file is replaced.
// POSIX hosts only.
#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/virtual/pc/virtual_pc_control.h"

namespace halvex::platform {

class ControlServer {
 public:
  ControlServer(VirtualPc& pc, std::filesystem::path socket_path);
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Whether the socket is bound and being served (false while another program holds it).
  bool Serving() const { return serving_.load(); }

 private:
  void Serve();
  int Bind();  // the listening socket, or -1 for "not yet"
  void ServeClient(int client);

  VirtualPcControl control_;
  const std::filesystem::path socket_path_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> serving_{false};
  std::thread thread_;
};

}  // namespace halvex::platform

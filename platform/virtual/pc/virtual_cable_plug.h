// The plug of a virtual PC into a cable end served by another process (virtual cable protocol).
// While its address is set and no connection is open (the cable process is not there yet, or went
// away), the PC tries to connect again every second; each successful connection is a new plug-in,
// and a connection that ends is an unplug. Between tries, and while plugged in, the plug's thread
// sleeps until something changes: idle costs nothing.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/virtual/cable/socket_cable_endpoint.h"

namespace halvex::platform {

class VirtualCablePlug {
 public:
  // Tries the first connection before it returns, so a cable that is there is plugged in at once.
  explicit VirtualCablePlug(const std::string& address);
  ~VirtualCablePlug();
  VirtualCablePlug(const VirtualCablePlug&) = delete;
  VirtualCablePlug& operator=(const VirtualCablePlug&) = delete;

  // The end as the PC's drives see it: its letters show while it is connected.
  std::shared_ptr<CableEndpoint> end() const { return end_; }

 private:
  static constexpr auto kRetryInterval = std::chrono::seconds(1);

  bool TryConnect();
  void Run();

  const std::shared_ptr<SocketCableEndpoint> end_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool dropped_ = false;   // a connection ended since the plug last looked
  bool reported_ = false;  // the reason of the current outage is on standard error already
  std::thread thread_;
};

}  // namespace halvex::platform
